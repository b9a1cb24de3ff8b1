// A dialog backend for tests: records what it was asked and answers as told.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dialog_backend.h"

namespace wt {

class FakeDialogBackend : public DialogBackend {
 public:
  struct OpenFileCall {
    std::string title;
    std::vector<FileFilter> filters;
    size_t preselected = 0;
  };
  struct MessageBoxCall {
    std::string title;
    std::string text;
  };

  bool starts = true;
  // OpenFile's answer; the empty path stands for cancel.
  std::string chosen_path;
  bool message_box_shown = true;

  std::vector<OpenFileCall> open_file_calls;
  std::vector<MessageBoxCall> message_box_calls;

  bool Start() override { return starts; }

  std::string OpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                       size_t preselected) override {
    open_file_calls.push_back({title, filters, preselected});
    return chosen_path;
  }

  bool MessageBox(const std::string& title, const std::string& text) override {
    message_box_calls.push_back({title, text});
    return message_box_shown;
  }
};

// Puts a fake backend in place for the scope's length.
class ScopedDialogBackend {
 public:
  explicit ScopedDialogBackend(DialogBackend* backend) : previous_(SetDialogBackend(backend)) {}
  ~ScopedDialogBackend() { SetDialogBackend(previous_); }
  ScopedDialogBackend(const ScopedDialogBackend&) = delete;
  ScopedDialogBackend& operator=(const ScopedDialogBackend&) = delete;

 private:
  DialogBackend* previous_;
};

}  // namespace wt

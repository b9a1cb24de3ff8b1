// A dialog backend for tests: records what it was asked and answers as told.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_backend.h"
#include "platform/window_locking.h"

namespace wt {

class FakeDialogBackend : public DialogBackend {
 public:
  // What OpenFile saw, copied out of the record (whose texts do not outlive
  // the call).
  struct OpenFileCall {
    OpenFileRecord record{};
    std::vector<char> filter;  // up to and with the double zero
    bool has_initial_dir = false;
    std::string initial_dir;
    std::string initial_name;
    std::string title;
  };
  struct MessageBoxCall {
    WindowHandle owner = kNoWindow;
    std::string text;
    std::string title;
    uint32_t flags = 0;
  };

  bool starts = true;
  // OpenFile's answer: the path it writes, or cancel when `cancel` is set.
  std::string chosen_path;
  bool cancel = false;
  int message_box_result = 1;
  // Runs while a dialog is "up", to look at the windows then.
  std::function<void()> while_shown;

  std::vector<OpenFileCall> open_file_calls;
  std::vector<MessageBoxCall> message_box_calls;

  bool Start() override { return starts; }

  bool OpenFile(OpenFileRecord* record) override {
    OpenFileCall call;
    call.record = *record;
    for (const char* at = record->filter; at != nullptr; ++at) {
      call.filter.push_back(*at);
      if (at[0] == '\0' && (call.filter.size() == 1 || at[-1] == '\0')) break;
    }
    call.has_initial_dir = record->initial_dir != nullptr;
    if (call.has_initial_dir) call.initial_dir = record->initial_dir;
    call.initial_name = record->file;
    call.title = record->title != nullptr ? record->title : "";
    open_file_calls.push_back(call);
    if (while_shown) while_shown();
    if (cancel || chosen_path.size() >= record->max_file) return false;
    chosen_path.copy(record->file, chosen_path.size());
    record->file[chosen_path.size()] = '\0';
    return true;
  }

  int MessageBox(WindowHandle owner, const char* text, const char* title,
                 uint32_t flags) override {
    message_box_calls.push_back({owner, text, title, flags});
    if (while_shown) while_shown();
    return message_box_result;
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

// A registered window for the scope's length.
class ScopedWindow {
 public:
  explicit ScopedWindow(const WindowDescription& description)
      : window_(RegisterWindow(description)) {}
  ~ScopedWindow() { UnregisterWindow(window_); }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  WindowHandle operator*() const { return window_; }

 private:
  WindowHandle window_;
};

// How many windows the dialogs hold disabled right now.
inline size_t LockedCount() { return LockedWindowList().size(); }

}  // namespace wt

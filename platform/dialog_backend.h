// What shows the dialogs. The program's backend is the system's own
// (SystemDialogBackend); tests put a fake in its place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace wt {

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // True when dialogs can be shown. The first call may start the toolkit;
  // a backend that cannot start answers false from then on.
  virtual bool Start() = 0;
  // Only after Start answered true. The chosen path; empty on cancel or
  // failure.
  virtual std::string OpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                               size_t preselected) = 0;
  // Only after Start answered true. A box with one OK button; false when it
  // could not be shown.
  virtual bool MessageBox(const std::string& title, const std::string& text) = 0;
};

// The system's dialogs: on Windows its common dialogs and message boxes, on
// other systems the dialog module loaded when first needed.
DialogBackend& SystemDialogBackend();

// The backend in use: the one set by SetDialogBackend, else the system's.
DialogBackend& CurrentDialogBackend();
// Puts `backend` in use (null: the system's again); yields the one before.
DialogBackend* SetDialogBackend(DialogBackend* backend);

}  // namespace wt

// What shows the dialogs. The program's backend is the system's own
// (SystemDialogBackend); tests put a fake in its place.
#pragma once

#include <cstdint>

#include "platform/open_file_record.h"
#include "platform/window_registry.h"

namespace wt {

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // True when dialogs can be shown. The first call may start the toolkit;
  // a backend that cannot start answers false from then on.
  virtual bool Start() = 0;
  // Only after Start answered true. True with the chosen path in
  // record->file; false on cancel or failure.
  virtual bool OpenFile(OpenFileRecord* record) = 0;
  // Only after Start answered true. The id of the button pressed, 0 on
  // failure.
  virtual int MessageBox(WindowHandle owner, const char* text, const char* title,
                         uint32_t flags) = 0;
};

// The system's dialogs: on Windows its common dialogs and message boxes, on
// other systems the dialog module loaded when first needed.
DialogBackend& SystemDialogBackend();

// The backend in use: the one set by SetDialogBackend, else the system's.
DialogBackend& CurrentDialogBackend();
// Puts `backend` in use (null: the system's again); yields the one before.
DialogBackend* SetDialogBackend(DialogBackend* backend);

}  // namespace wt

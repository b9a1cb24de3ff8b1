// The interface of the dialog module (libwhitetrim-gtk.so), loaded with
// dlopen only when a dialog is needed, so the program itself never links a
// toolkit. The module exports one C function, kDialogModuleEntry, that
// yields its table of operations.
#pragma once

#include <cstdint>

#include "platform/open_file_record.h"

namespace wt {

inline constexpr const char* kDialogModuleFileName = "libwhitetrim-gtk.so";
inline constexpr const char* kDialogModuleEntry = "whitetrim_dialog_module";
inline constexpr uint32_t kDialogModuleVersion = 1;

extern "C" {

struct DialogModule {
  uint32_t version;  // kDialogModuleVersion
  // Opens the display; 1 when dialogs can be shown. Later calls give the
  // first call's answer.
  int (*start)();
  // Shows the open-file dialog; 1 with the chosen path in record->file, 0 on
  // cancel or failure.
  int (*open_file)(OpenFileRecord* record);
  // Shows a modal message box; the id of the button pressed, 0 on failure.
  int (*message_box)(const char* title, const char* text, uint32_t flags);
};

using DialogModuleEntry = const DialogModule* (*)();

}  // extern "C"

}  // namespace wt

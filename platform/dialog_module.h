// The interface of the dialog module (libwhitetrim-gtk.so), loaded with
// dlopen only when a dialog is needed, so the program itself never links a
// toolkit. The module exports one C function, kDialogModuleEntry, that
// yields its table of operations.
#pragma once

#include <cstdint>

namespace wt {

inline constexpr const char* kDialogModuleFileName = "libwhitetrim-gtk.so";
inline constexpr const char* kDialogModuleEntry = "whitetrim_dialog_module";
inline constexpr uint32_t kDialogModuleVersion = 2;

extern "C" {

// One entry of the open-file dialog's list of file types (see FileFilter).
struct DialogModuleFilter {
  const char* description;
  const char* const* patterns;
  uint32_t pattern_count;
};

// Takes the path chosen in the open-file dialog; `context` is the caller's.
using DialogModuleAnswer = void (*)(void* context, const char* path);

struct DialogModule {
  uint32_t version;  // kDialogModuleVersion
  // Opens the display; 1 when dialogs can be shown. Later calls give the
  // first call's answer.
  int (*start)();
  // Shows the open-file dialog with filters[preselected] chosen. When the
  // user chooses a path, passes it to `answer` once and yields 1; 0 on
  // cancel or failure.
  int (*open_file)(const char* title, const DialogModuleFilter* filters, uint32_t filter_count,
                   uint32_t preselected, DialogModuleAnswer answer, void* context);
  // Shows a modal box with one OK button until it is closed; 1 then, 0 when
  // it could not be shown.
  int (*message_box)(const char* title, const char* text);
};

using DialogModuleEntry = const DialogModule* (*)();

}  // extern "C"

}  // namespace wt

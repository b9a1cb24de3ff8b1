// The two dialogs: the open-file dialog and the message box.
//
// On a desktop they are real GTK windows, from a module loaded only when a
// dialog is needed; without a display (or without the module) a message box
// is a line on standard error and no open-file dialog can be shown. Every
// message also goes to standard error, so logs and scripts see it.
#pragma once

#include <cstdint>
#include <string>

namespace wt {

// The path chosen, or the empty text when the user cancelled or no dialog
// could be shown. The default file and the pattern may be null.
std::string AskOpenFileName(const char* title, const char* default_file,
                            const char* pattern, int pattern_position);

// Shows a modal box with one OK button; yields the id of the button pressed
// (1 for OK), or 0 when no box could be shown.
int ShowMessageBox(const char* title, const char* text, uint32_t flags = 0);

// True when an open-file dialog can be shown (a display and the module).
bool DialogsAvailable();

}  // namespace wt

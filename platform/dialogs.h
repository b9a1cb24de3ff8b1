// The two dialogs: the open-file dialog and the message box.
//
// On a desktop they are real windows, shown by a dialog module that is
// loaded only when a dialog is needed; without a display, without the
// module, or when the toolkit cannot start, no open-file dialog can be shown
// and a message box is only its line on standard error. Every message goes
// to standard error ("title: text"), shown in a box or not, so logs and
// scripts see it. While a dialog is up, the calling thread's other windows
// are disabled (window_locking.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wt {

inline constexpr size_t kFileNameBufferSize = 10000;

// The process-wide buffer into which the open-file dialog writes the chosen
// path; kFileNameBufferSize bytes.
char* FileNameBuffer();

// The path chosen, or the empty text when the user cancelled, the dialog
// failed or none could be shown. The default file and the pattern may be
// null. The pattern is "description|pattern|..." pairs, patterns separated
// by ";"; pattern_position 0 preselects the first filter. The default file
// is cut at its last backslash into the initial folder and the initial name.
std::string AskOpenFileName(const char* title, const char* default_file,
                            const char* pattern, int pattern_position);

// Shows a modal box with the flags' buttons (0: one OK button, no icon) and
// yields the id of the button pressed (1 for OK), or 0 when no box could be
// shown.
int ShowMessageBox(const char* title, const char* text, uint32_t flags);
int ShowMessageBox(const char* title, const char* text);

// The box alone, without the line on standard error (for a text whose lines
// were written there already). 0 when no box could be shown.
int ShowMessageWindow(const char* title, const char* text, uint32_t flags = 0);

// True when dialogs can be shown: there is a display, the module loads and
// its toolkit starts. The first call does that work; later ones remember.
bool DialogsAvailable();

// False for a null or empty name and for a name holding a byte below 0x20 or
// one of  " \ * / : < > ? |  ; bytes from 0x80 up are allowed.
bool IsValidFileName(const char* name);

}  // namespace wt

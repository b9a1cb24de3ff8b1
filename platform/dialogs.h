// The two dialogs: the open-file dialog and the message box.
//
// On a desktop they are real windows, shown by a dialog module that is
// loaded only when a dialog is needed; without a display, without the
// module, or when the toolkit cannot start, none can be shown. While one is
// up, the user can use no other window of the program's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wt {

// One entry of the open-file dialog's list of file types: the files whose
// names match any of the patterns, globs such as "*.png" that match without
// regard to ASCII case. There is at least one pattern, and none holds ";".
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// The path chosen, or the empty text when the user cancelled, the dialog
// failed or none could be shown. The dialog opens with filters[preselected]
// chosen (the first when there is no such filter); a name typed for a file that does not exist is an answer too, as
// long as its folder exists.
std::string AskOpenFileName(const std::string& title, const std::vector<FileFilter>& filters,
                            size_t preselected);

// Shows a modal box with the text and one OK button until the user closes
// it; false when none could be shown. Nothing goes to standard error: the
// caller writes its own line there.
bool ShowMessageBox(const std::string& title, const std::string& text);

// True when dialogs can be shown: there is a display, the module loads and
// its toolkit starts. The first call does that work; later ones remember.
bool DialogsAvailable();

}  // namespace wt

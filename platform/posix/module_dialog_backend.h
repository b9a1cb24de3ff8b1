// The program's dialog backend: the dialog module, found next to the
// program's own executable and loaded on the first Start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_backend.h"

namespace wt {

// The backend that shows dialogs through the module; it cannot start when
// there is no display, the module is missing or does not load, or its
// toolkit cannot open the display.
DialogBackend& ModuleDialogBackend();

// Where the module is looked for, in order, for the executable at
// `executable_path`: its own folder (a build folder), then the installed
// module folder relative to it. Only the executable's own location counts:
// neither the environment nor the working directory picks the code loaded.
std::vector<std::string> DialogModuleCandidates(std::string_view executable_path);

}  // namespace wt

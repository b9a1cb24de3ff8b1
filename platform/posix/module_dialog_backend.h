// The program's dialog backend: the dialog module, found next to the
// program's own executable and loaded on the first Start. The module's
// dialogs are modal on their own, and the program has no windows of its own
// to lock while they are up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_backend.h"
#include "platform/dialog_module.h"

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

// The filters as the module's C records, which point into the filters
// given: those must outlive them.
class ModuleFilterRecords {
 public:
  explicit ModuleFilterRecords(const std::vector<FileFilter>& filters);
  const DialogModuleFilter* data() const { return records_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(records_.size()); }

 private:
  std::vector<std::vector<const char*>> patterns_;  // one list per filter
  std::vector<DialogModuleFilter> records_;
};

}  // namespace wt

// The open-file dialog's texts as the system's dialog takes them.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace wt {

// The filters as the system's list in UTF-16: "description\0patterns\0"
// for each filter, its patterns joined by ";", and one more zero at the end.
std::wstring WideFilterOf(const std::vector<FileFilter>& filters);

}  // namespace wt

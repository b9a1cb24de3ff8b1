// The open-file dialog's texts as the system's dialog takes them.
#pragma once

#include <string>

namespace wt {

// The "description\0pattern\0...\0\0" list in UTF-16, ended the same way;
// null gives an empty list (one terminating zero).
std::wstring WideFilterOf(const char* filter);

}  // namespace wt

// Reading the open-file dialog's filter list, for the dialog module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wt {

struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;  // the ";"-separated patterns, empty ones left out
};

// The pairs of a "description\0pattern\0...\0\0" list, in order; it ends at
// the first empty description. A description without a pattern after it
// makes no filter. Null gives none.
std::vector<FileFilter> FiltersOf(const char* filter_text);

// The pattern as a glob that matches names without regard to ASCII case:
// every letter becomes a class of its two cases ("*.png" gives
// "*.[pP][nN][gG]"). "*" and "?" keep their meaning; every other byte,
// "[" and "\" included, matches only itself.
std::string CaseInsensitivePattern(std::string_view pattern);

}  // namespace wt

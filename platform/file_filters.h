// The open-file dialog's patterns as the dialog module's toolkit matches
// them.
#pragma once

#include <string>
#include <string_view>

namespace wt {

// The pattern as a glob that matches names without regard to ASCII case:
// every letter becomes a class of its two cases ("*.png" gives
// "*.[pP][nN][gG]"). "*" and "?" keep their meaning; every other byte,
// "[" and "\" included, matches only itself.
std::string CaseInsensitivePattern(std::string_view pattern);

}  // namespace wt

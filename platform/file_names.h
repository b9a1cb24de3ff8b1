// Path rules of the system the program runs on.
#pragma once

#include <cstddef>
#include <string_view>

namespace wt {

// Where the file name begins in `path`: just after the last folder
// separator, or 0. On Linux only "/" separates; a backslash, a double quote
// and a bar are ordinary bytes of a name.
size_t FileNameStartOf(std::string_view path);

}  // namespace wt

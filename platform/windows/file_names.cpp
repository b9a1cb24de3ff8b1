#include "platform/file_names.h"

namespace wt {

// Both "\" and "/" separate folders; a drive's colon ends the drive part
// ("C:scan.png" is scan.png in drive C's current folder).
size_t FileNameStartOf(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace wt

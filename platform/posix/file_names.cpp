#include "platform/file_names.h"

namespace wt {

size_t FileNameStartOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace wt

#include "platform/output_permissions.h"

#include <sys/stat.h>

#include <string>

namespace wt {
namespace {

std::string g_source;
bool g_has_source = false;

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void SetOutputSource(const char* source_path) {
  g_has_source = source_path != nullptr;
  g_source = g_has_source ? source_path : "";
}

unsigned OutputPermissionsFor(const char* destination) {
  mode_t limit = 0777;
  if (g_has_source) {
    struct stat source {};
    // A picture that has gone in the meantime: its owner alone.
    limit = stat(g_source.c_str(), &source) == 0 ? source.st_mode & 0777 : 0600;
  }
  struct stat existing {};
  // A link at the destination is replaced, not followed: only a regular
  // file there has bits of its own to keep.
  if (destination != nullptr && lstat(destination, &existing) == 0 &&
      S_ISREG(existing.st_mode)) {
    return existing.st_mode & 0777 & limit;
  }
  return limit & 0666 & ~CurrentUmask();
}

}  // namespace wt

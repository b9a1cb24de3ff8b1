#include "platform/output_permissions.h"

#include <sys/stat.h>

namespace wt {
namespace {

// umask can only be read by setting it, which would race with files made
// on other threads meanwhile: it is read once, before any is made.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

unsigned OutputPermissionsFor(const char* destination, const char* source) {
  mode_t limit = 0777;
  if (source != nullptr) {
    struct stat status {};
    // A picture that has gone in the meantime: its owner alone.
    limit = stat(source, &status) == 0 ? status.st_mode & 0777 : 0600;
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

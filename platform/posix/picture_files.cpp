#include "platform/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wt {

int OpenPictureFile(const char* path) {
  if (path == nullptr) return -1;
  // Non-blocking so that opening a FIFO does not wait for a writer; the
  // flag is dropped again once the file is known to be a regular one.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::FILE* OpenPictureStream(const char* path) {
  const int fd = OpenPictureFile(path);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace wt

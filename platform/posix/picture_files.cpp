#include "platform/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace wt {
namespace {

OpenFailure FailureOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OpenFailure::kNoSuchFile;
    case EACCES:
    case EPERM:
      return OpenFailure::kPermissionDenied;
    case EISDIR:
      return OpenFailure::kFolder;
    case ENXIO:  // a socket, or a device without its driver
      return OpenFailure::kNotAFile;
    default:
      return OpenFailure::kOther;
  }
}

// A read-only descriptor of the regular file at `path` (blocking reads,
// closed on exec), or -1 with the reason in `failure` when that is not null.
// Its size goes to `size` when that is not null.
int OpenRegularFile(const char* path, uint64_t* size, OpenFailure* failure = nullptr) {
  OpenFailure ignored;
  if (failure == nullptr) failure = &ignored;
  *failure = OpenFailure::kNoSuchFile;
  if (path == nullptr) return -1;
  // Non-blocking so that opening a FIFO does not wait for a writer; the
  // flag is dropped again once the file is known to be a regular one.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *failure = FailureOfErrno(errno);
    return -1;
  }
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *failure = S_ISDIR(info.st_mode) ? OpenFailure::kFolder
               : S_ISREG(info.st_mode) ? OpenFailure::kOther
                                       : OpenFailure::kNotAFile;
    close(fd);
    return -1;
  }
  *failure = OpenFailure::kNone;
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

}  // namespace

PictureFile::~PictureFile() {
  if (handle_ != kClosed) close(static_cast<int>(handle_));
}

bool PictureFile::Open(const char* path) {
  if (handle_ != kClosed) close(static_cast<int>(handle_));
  size_ = 0;
  handle_ = OpenRegularFile(path, &size_, &failure_);
  return handle_ != kClosed;
}

bool PictureFile::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  if (handle_ == kClosed || offset > size_ || length > size_ - offset) return false;
  constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
  while (length > 0) {
    if (offset > kMaxOffset) return false;
    const ssize_t got =
        pread(static_cast<int>(handle_), dest, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // 0 means the file shrank under us: its bytes are not all there.
    if (got <= 0) return false;
    dest += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace wt

/*
 * Random-access byte sources over memory, an open picture file, or a window into another source.
 * ReadAt copies bytes out and fails unless Holds accepts the whole range. View yields a span: the
 * base version reads into the caller's storage, the memory source points into its own bytes, and
 * the window forwards to its base with its start added. The file source takes its size once, from
 * fstat, when it is constructed.
 */
#include "image/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/picture_files.h"

namespace wt {

std::span<const uint8_t> ByteSource::View(uint64_t offset, size_t length,
                                          std::vector<uint8_t>& storage) const {
  if (!Holds(offset, length)) return {};
  // The span returned below aliases storage, so it stays valid only until storage is resized or
  // destroyed.
  storage.resize(length);
  if (!ReadAt(offset, storage.data(), length)) return {};
  return storage;
}

bool MemorySource::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  if (!Holds(offset, length)) return false;
  // A zero length skips memcpy, so a possibly null data pointer of an empty span is never passed
  // to it.
  if (length != 0) std::memcpy(dest, bytes_.data() + offset, length);
  return true;
}

std::span<const uint8_t> MemorySource::View(uint64_t offset, size_t length,
                                            std::vector<uint8_t>&) const {
  if (!Holds(offset, length)) return {};
  return bytes_.subspan(static_cast<size_t>(offset), length);
}

FileSource::FileSource(const char* path) {
  if (path == nullptr) return;
  fd_ = OpenPictureFile(path);
  if (fd_ < 0) return;
  struct stat info {};
  // A failed fstat or a negative size leaves fd_ at -1, so every later ReadAt fails.
  if (fstat(fd_, &info) != 0 || info.st_size < 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<uint64_t>(info.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) close(fd_);
}

bool FileSource::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  if (fd_ < 0 || !Holds(offset, length)) return false;
  // pread takes an off_t, so an offset beyond its maximum fails here instead of wrapping.
  constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
  while (length > 0) {
    if (offset > kMaxOffset) return false;
    const ssize_t got = pread(fd_, dest, length, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    // 0 means the file shrank under us: its bytes are not all there.
    if (got <= 0) return false;
    // A short read advances the position, and the loop continues until every requested byte has
    // arrived.
    dest += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool WindowSource::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  // The window's own range is checked first; then the base is read at start_ + offset.
  return Holds(offset, length) && base_.ReadAt(start_ + offset, dest, length);
}

std::span<const uint8_t> WindowSource::View(uint64_t offset, size_t length,
                                            std::vector<uint8_t>& storage) const {
  if (!Holds(offset, length)) return {};
  return base_.View(start_ + offset, length, storage);
}

}  // namespace wt

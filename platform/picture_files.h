// Opening a picture for reading.
//
// Only a regular file (after following links) is a picture. A FIFO, socket,
// device or folder is refused at once: the open itself does not wait for a
// writer, and the check is made on what was opened, not on the name. Paths
// are UTF-8 on every system (on Windows they reach the system as UTF-16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wt {

// Why a picture could not be opened.
enum class OpenFailure { kNone, kNoSuchFile, kPermissionDenied, kFolder, kNotAFile, kOther };

// A picture file opened read-only, read at explicit offsets.
class PictureFile {
 public:
  PictureFile() = default;
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // False when the file is absent, unreadable or not a regular file.
  [[nodiscard]] bool Open(const char* path);
  // After a failed Open: why.
  OpenFailure Failure() const { return failure_; }
  bool IsOpen() const { return handle_ != kClosed; }
  uint64_t Size() const { return size_; }
  // Reads exactly `length` bytes at `offset`; false when they are not all
  // there (the file may have shrunk since it was opened) or cannot be read.
  [[nodiscard]] bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const;

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;  // the system's descriptor or handle
  uint64_t size_ = 0;
  OpenFailure failure_ = OpenFailure::kNone;
};


}  // namespace wt

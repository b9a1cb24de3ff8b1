// A picture file as the codecs read it: a ByteSource over the system's file.
#pragma once

#include <cstdint>

#include "core/byte_source.h"
#include "core/status.h"
#include "platform/picture_files.h"

namespace wt {

class PictureFileSource final : public ByteSource {
 public:
  // Opens the regular file at `path`; Ok, or why not ("no such file",
  // "permission denied", "a folder", "not a regular file").
  Status Open(const char* path);

  uint64_t Size() const override { return file_.Size(); }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override {
    return file_.ReadAt(offset, dest, length);
  }

 private:
  PictureFile file_;
};

}  // namespace wt

#include "codecs/jpeg/jpeg_file_copy.h"

#include <cstring>

namespace wt {

bool HasJpegSignature(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool ReadJpegFile(std::FILE* file, JpegFileCopy* copy) {
  *copy = {};
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  if (length < 2 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  uint8_t signature[2];
  if (std::fread(signature, 1, 2, file) != 2 || !HasJpegSignature(signature, 2)) {
    return false;
  }
  const auto size = static_cast<size_t>(length);
  JpegFileCopy read;
  read.bytes.reset(static_cast<uint8_t*>(std::malloc(size)));
  if (!read.bytes) return false;
  std::memcpy(read.bytes.get(), signature, 2);
  // The library is only ever handed bytes that were read: a short read
  // means the file changed under us, and it is refused.
  if (std::fread(read.bytes.get() + 2, 1, size - 2, file) != size - 2) return false;
  read.size = size;
  *copy = std::move(read);
  return true;
}

}  // namespace wt

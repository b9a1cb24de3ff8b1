#include "codecs/jpeg/jpeg_file_copy.h"

#include <array>
#include <new>

#include "codecs/jpeg/jpeg_codec.h"

namespace wt {

bool HasJpegSignature(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

Status ReadJpegFile(const ByteSource& source, std::vector<uint8_t>& storage,
                    std::span<const uint8_t>* bytes) {
  *bytes = {};
  std::array<uint8_t, 2> signature{};
  if (source.Size() < signature.size() || !source.ReadAt(0, signature.data(), signature.size()) ||
      !HasJpegSignature(signature)) {
    return Status(StatusCode::kUnknownFormat, "not a JPEG file");
  }
  if (source.Size() > storage.max_size()) {
    return Status(StatusCode::kTooLarge, "JPEG: the file is too large to be read");
  }
  const auto size = static_cast<size_t>(source.Size());
  std::span<const uint8_t> read;
  try {
    read = source.View(0, size, storage);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kTooLarge, "JPEG: no memory to read the file");
  }
  // The library is only ever handed bytes that were read: a short read
  // means the file changed under us, and it is refused.
  if (read.size() != size) {
    return Status(StatusCode::kDamaged, "JPEG: the file could not be read whole");
  }
  *bytes = read;
  return Status::Ok();
}

}  // namespace wt

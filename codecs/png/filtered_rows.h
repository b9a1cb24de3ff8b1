// The image data of an 8-bit RGB PNG before compression, read straight out
// of the store's encode buffer: every row of the picture, top first, as
// filter type 0 (None) followed by its red, green and blue samples. The
// buffer holds the rows bottom-up in blue, green, red order; the bytes past
// width × 3 in each of its rows are never read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wt {

class FilteredRows {
 public:
  FilteredRows(const uint8_t* buffer, uint32_t width, uint32_t height, size_t stride)
      : buffer_(buffer), width_(width), height_(height), stride_(stride) {}

  size_t RowBytes() const { return 1 + size_t{width_} * 3; }
  size_t Size() const { return RowBytes() * height_; }

  // Bytes [offset, offset + size) of the data, which must lie within Size().
  // Reads only the buffer, so several threads may read at once.
  void Read(size_t offset, size_t size, uint8_t* out) const;

 private:
  const uint8_t* buffer_;
  uint32_t width_;
  uint32_t height_;
  size_t stride_;
};

}  // namespace wt

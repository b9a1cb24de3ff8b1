#include "codecs/png/filtered_rows.h"

#include <algorithm>

namespace wt {

void FilteredRows::Read(size_t offset, size_t size, uint8_t* out) const {
  const size_t row_bytes = RowBytes();
  size_t y = offset / row_bytes;
  size_t at = offset % row_bytes;  // within the row; 0 is the filter byte
  while (size > 0) {
    const uint8_t* source = buffer_ + stride_ * (height_ - 1 - y);
    const size_t end = std::min(row_bytes, at + size);
    size -= end - at;
    if (at == 0) {
      *out++ = 0;
      at = 1;
    }
    // Sample at - 1 of the row: pixel (at - 1) / 3, channel (at - 1) % 3 in
    // red, green, blue order, which sits at 2 - channel in the buffer.
    while (at < end && (at - 1) % 3 != 0) {
      const size_t sample = at - 1;
      *out++ = source[sample - sample % 3 + 2 - sample % 3];
      ++at;
    }
    for (; at + 3 <= end; at += 3) {
      const uint8_t* pixel = source + (at - 1);
      out[0] = pixel[2];
      out[1] = pixel[1];
      out[2] = pixel[0];
      out += 3;
    }
    for (; at < end; ++at) {
      const size_t sample = at - 1;
      *out++ = source[sample - sample % 3 + 2 - sample % 3];
    }
    at = 0;
    ++y;
  }
}

}  // namespace wt

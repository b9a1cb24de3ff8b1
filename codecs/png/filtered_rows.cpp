#include "codecs/png/filtered_rows.h"

#include <algorithm>

namespace wt {
namespace {

// Samples [from, to) of a row in red, green, blue order: sample s is
// channel s % 3 of pixel s / 3, which sits at byte 2 - s % 3 of the pixel.
// The pixel size is a constant so that the loop over whole pixels is as
// tight for four bytes as for three.
template <size_t kPixelBytes>
uint8_t* CopySamples(const uint8_t* row, size_t from, size_t to, uint8_t* out) {
  auto sample = [row](size_t s) { return row[s / 3 * kPixelBytes + 2 - s % 3]; };
  size_t s = from;
  for (; s < to && s % 3 != 0; ++s) *out++ = sample(s);
  for (const uint8_t* pixel = row + s / 3 * kPixelBytes; s + 3 <= to;
       s += 3, pixel += kPixelBytes) {
    out[0] = pixel[2];
    out[1] = pixel[1];
    out[2] = pixel[0];
    out += 3;
  }
  for (; s < to; ++s) *out++ = sample(s);
  return out;
}

}  // namespace

void FilteredRows::Read(size_t offset, size_t size, uint8_t* out) const {
  const size_t row_bytes = RowBytes();
  size_t y = offset / row_bytes;
  size_t at = offset % row_bytes;  // within the row; 0 is the filter byte
  while (size > 0) {
    const size_t end = std::min(row_bytes, at + size);
    size -= end - at;
    if (at == 0) {
      *out++ = 0;
      at = 1;
    }
    const uint8_t* row = view_.Row(static_cast<int32_t>(y));
    out = view_.format == PixelFormat::kBgra32 ? CopySamples<4>(row, at - 1, end - 1, out)
                                               : CopySamples<3>(row, at - 1, end - 1, out);
    at = 0;
    ++y;
  }
}

}  // namespace wt

// Small pictures for the trim's tests, filled with one pixel and changed by
// hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bitmap.h"

namespace wt::test {

constexpr Colour kBlack = 0x000000;

// Stores a pixel; the alpha is dropped in a picture without alpha.
inline void Put(Bitmap& b, int32_t x, int32_t y, Colour c, uint8_t alpha = 255) {
  uint8_t* p = b.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(BytesPerPixel(b.layout()));
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
  if (b.layout() == kBgra8) p[3] = alpha;
}

inline Bitmap Filled(int32_t w, int32_t h, PixelLayout format, Colour c, uint8_t alpha = 255) {
  Bitmap b = Bitmap::Create(w, h, format);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) Put(b, x, y, c, alpha);
  }
  return b;
}

// Stores the samples of pixel (x, y) in any layout, at its depth (packed
// samples from the most significant bit, 16 bits big-endian).
inline void PutSamples(Bitmap& b, int32_t x, int32_t y, const std::vector<unsigned>& samples) {
  uint8_t* row = b.Row(y);
  const int depth = b.layout().depth;
  size_t index = static_cast<size_t>(x) * static_cast<size_t>(b.layout().ChannelCount());
  for (const unsigned value : samples) {
    if (depth == 16) {
      row[2 * index] = static_cast<uint8_t>(value >> 8);
      row[2 * index + 1] = static_cast<uint8_t>(value);
    } else if (depth == 8) {
      row[index] = static_cast<uint8_t>(value);
    } else {
      const size_t bit = index * static_cast<size_t>(depth);
      const unsigned shift = 8 - static_cast<unsigned>(depth) - static_cast<unsigned>(bit % 8);
      const unsigned mask = ((1u << depth) - 1) << shift;
      row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    }
    ++index;
  }
}

}  // namespace wt::test

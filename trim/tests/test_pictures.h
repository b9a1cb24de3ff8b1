// Small pictures for the trim's tests, filled with one pixel and changed by
// hand.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace wt::test

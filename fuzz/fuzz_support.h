// Shared by the harnesses: touch every pixel of what a reader made, so the
// sanitizers see any read of memory the reader did not fill or own.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace wt::fuzz {

inline uint32_t TouchPixels(const Bitmap& bitmap) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.Width(); ++x) sum += bitmap.ColourAt(x, y);
  }
  return sum;
}

inline uint32_t TouchPixels(const Image& image) {
  if (image.Kind() == ImageKind::kBitmap) return TouchPixels(static_cast<const Bitmap&>(image));
  const auto& icon = static_cast<const Icon&>(image);
  return TouchPixels(icon.ColourBitmap()) + TouchPixels(icon.MaskBitmap());
}

// Keeps a value alive so the reads above are not optimised away.
inline void Keep(uint32_t value) {
  static volatile uint32_t sink;
  sink = sink + value;
}

}  // namespace wt::fuzz

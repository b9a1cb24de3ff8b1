// What every harness does with a decoded picture: read all of it, so that a
// pixel the decoder left unwritten or out of bounds is caught.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/status.h"

namespace wt::fuzz {

// Small enough that a hostile size is refused at once, large enough for
// every seed.
inline constexpr Limits kFuzzLimits{uint64_t{256} << 20};

inline uint32_t TouchPixels(const BitmapView& view) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) sum += view.ColourAt(x, y);
  }
  return sum;
}

inline void Keep(uint32_t value) {
  static volatile uint32_t sink;
  sink = sink + value;
}

inline void KeepPicture(const Result<Picture>& picture) {
  if (picture.ok()) Keep(TouchPixels(picture.value().pixels.View()));
}

}  // namespace wt::fuzz

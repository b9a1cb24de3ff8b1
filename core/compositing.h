// A partly transparent pixel as it shows over an opaque colour.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

namespace wt {

// One sample of a pixel with alpha `alpha` over the background's sample,
// rounded to nearest: alpha 255 gives the pixel's own sample, alpha 0 the
// background's.
constexpr uint8_t CompositeSample(uint8_t sample, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((sample * alpha + background * (255 - alpha) + 127) / 255);
}

// The colour of a blue, green, red, alpha pixel over an opaque background.
constexpr Colour CompositeOver(const uint8_t* bgra, Colour background) {
  return MakeColour(CompositeSample(bgra[2], bgra[3], RedOf(background)),
                    CompositeSample(bgra[1], bgra[3], GreenOf(background)),
                    CompositeSample(bgra[0], bgra[3], BlueOf(background)));
}

// The blue, green, red bytes a blue, green, red, alpha pixel shows over an
// opaque background, stored at `bgr`.
inline void StoreShownBgr(const uint8_t* bgra, Colour background, uint8_t* bgr) {
  const Colour shown = CompositeOver(bgra, background);
  bgr[0] = BlueOf(shown);
  bgr[1] = GreenOf(shown);
  bgr[2] = RedOf(shown);
}

}  // namespace wt

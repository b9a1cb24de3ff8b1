// What counts as margin: the pixels that show as the background colour, or
// as good as transparent, within a tolerance.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

namespace wt {

struct MarginRule {
  enum class Kind : uint8_t {
    kColour,       // a pixel as it shows over `background` (its alpha
                   // composited) is within `tolerance` of it on each channel
    kTransparent,  // a pixel's alpha is at most `tolerance`, whatever its colour
  };
  Kind kind = Kind::kColour;
  Colour background = kWhite;  // opaque; kColour only
  uint8_t tolerance = 0;

  bool operator==(const MarginRule&) const = default;
};

}  // namespace wt

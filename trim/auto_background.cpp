#include "trim/auto_background.h"

#include <array>

#include "trim/margin_test.h"

namespace wt {
namespace {

constexpr bool IsTransparentCorner(Rgba pixel, uint8_t tolerance) {
  return AlphaOf(pixel) != 255 && AlphaOf(pixel) <= tolerance;
}

// The rule one corner suggests: transparent, or its stored colour. That
// colour, not the one the corner shows over white, is the background over
// which a partly transparent corner shows as itself.
MarginRule SuggestedRule(Rgba pixel, uint8_t tolerance) {
  if (IsTransparentCorner(pixel, tolerance)) {
    return MarginRule{MarginRule::Kind::kTransparent, kWhite, tolerance};
  }
  return MarginRule{MarginRule::Kind::kColour, pixel & kWhite, tolerance};
}

}  // namespace

MarginRule AutoMarginRule(const BitmapView& picture, uint8_t tolerance) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    return MarginRule{MarginRule::Kind::kColour, kWhite, tolerance};
  }
  const int32_t right = picture.width - 1;
  const int32_t bottom = picture.height - 1;
  // Top-left first, so that it wins a tie.
  const std::array<Rgba, 4> corners = {picture.PixelAt(0, 0), picture.PixelAt(right, 0),
                                       picture.PixelAt(0, bottom), picture.PixelAt(right, bottom)};
  MarginRule best;
  int best_count = 0;
  for (const Rgba corner : corners) {
    const bool transparent = IsTransparentCorner(corner, tolerance);
    const MarginRule rule = SuggestedRule(corner, tolerance);
    // A transparent corner shares no colour: by a colour rule it is margin,
    // but counting it would let one opaque corner outvote three transparent.
    int count = 0;
    for (const Rgba other : corners) {
      if (IsTransparentCorner(other, tolerance) == transparent && IsMarginRgba(other, rule)) {
        ++count;
      }
    }
    if (count > best_count) best = rule, best_count = count;
  }
  return best;
}

}  // namespace wt

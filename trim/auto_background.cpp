#include "trim/auto_background.h"

#include <array>
#include <cstddef>

#include "trim/margin_test.h"

namespace wt {
namespace {

constexpr bool IsTransparentCorner(const uint8_t* pixel, PixelLayout format, uint8_t tolerance) {
  return format == kBgra8 && pixel[3] != 255 && pixel[3] <= tolerance;
}

// The rule one corner suggests: transparent, or its stored colour. That
// colour, not the one the corner shows over white, is the background over
// which a partly transparent corner shows as itself.
MarginRule SuggestedRule(const uint8_t* pixel, PixelLayout format, uint8_t tolerance) {
  if (IsTransparentCorner(pixel, format, tolerance)) {
    return MarginRule{MarginRule::Kind::kTransparent, kWhite, tolerance};
  }
  return MarginRule{MarginRule::Kind::kColour, MakeColour(pixel[2], pixel[1], pixel[0]), tolerance};
}

}  // namespace

MarginRule AutoMarginRule(const BitmapView& picture, uint8_t tolerance) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    return MarginRule{MarginRule::Kind::kColour, kWhite, tolerance};
  }
  const PixelLayout format = picture.layout;
  const size_t right =
      static_cast<size_t>(picture.width - 1) * static_cast<size_t>(picture.bytes_per_pixel());
  const int32_t bottom = picture.height - 1;
  // Top-left first, so that it wins a tie.
  const std::array<const uint8_t*, 4> corners = {picture.Row(0), picture.Row(0) + right,
                                                 picture.Row(bottom), picture.Row(bottom) + right};
  MarginRule best;
  int best_count = 0;
  for (const uint8_t* corner : corners) {
    const bool transparent = IsTransparentCorner(corner, format, tolerance);
    const MarginRule rule = SuggestedRule(corner, format, tolerance);
    // A transparent corner shares no colour: by a colour rule it is margin,
    // but counting it would let one opaque corner outvote three transparent.
    int count = 0;
    for (const uint8_t* other : corners) {
      if (IsTransparentCorner(other, format, tolerance) == transparent &&
          IsMarginPixel(other, format, rule)) {
        ++count;
      }
    }
    if (count > best_count) best = rule, best_count = count;
  }
  return best;
}

}  // namespace wt

#include "trim/near_white_hint.h"

#include <algorithm>

#include "core/compositing.h"

namespace wt {
namespace {

// How far a pixel, shown over white, is from white: its largest channel
// difference.
uint8_t DistanceFromWhite(Rgba pixel) {
  const uint8_t bgra[4] = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), AlphaOf(pixel)};
  const Colour shown = CompositeOver(bgra, kWhite);
  return static_cast<uint8_t>(255 - std::min({RedOf(shown), GreenOf(shown), BlueOf(shown)}));
}

// The largest distance from white along `count` pixels from (x, y), each
// (dx, dy) from the last.
uint8_t FurthestFromWhite(const BitmapView& picture, int32_t x, int32_t y, int32_t dx, int32_t dy,
                          int32_t count) {
  uint8_t furthest = 0;
  for (int32_t i = 0; i < count; ++i, x += dx, y += dy) {
    furthest = std::max(furthest, DistanceFromWhite(picture.PixelAt(x, y)));
  }
  return furthest;
}

}  // namespace

std::optional<uint8_t> NearWhiteTolerance(const BitmapView& picture) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  const int32_t w = picture.width, h = picture.height;
  // A side is trimmed once the tolerance reaches its furthest pixel.
  const uint8_t sides[] = {
      FurthestFromWhite(picture, 0, 0, 1, 0, w),
      FurthestFromWhite(picture, 0, h - 1, 1, 0, w),
      FurthestFromWhite(picture, 0, 0, 0, 1, h),
      FurthestFromWhite(picture, w - 1, 0, 0, 1, h),
  };
  const uint8_t furthest = *std::max_element(std::begin(sides), std::end(sides));
  const uint8_t nearest = *std::min_element(std::begin(sides), std::end(sides));
  if (furthest > kNearWhiteLimit) return std::nullopt;
  // 0: the exact rule trims that side already (or nothing is there to keep).
  if (nearest == 0) return std::nullopt;
  // When every pixel is on a side, a tolerance reaching them all leaves
  // nothing to keep.
  const bool all_outer = picture.width <= 2 || picture.height <= 2;
  if (all_outer && nearest == furthest) return std::nullopt;
  return nearest;
}

}  // namespace wt

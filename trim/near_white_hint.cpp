#include "trim/near_white_hint.h"

#include <algorithm>
#include <cstddef>

#include "core/compositing.h"

namespace wt {
namespace {

// How far a pixel, shown over white, is from white: its largest channel
// difference.
uint8_t DistanceFromWhite(const uint8_t* pixel, PixelLayout format) {
  const Colour shown = format == kBgra8 ? CompositeOver(pixel, kWhite)
                                                      : MakeColour(pixel[2], pixel[1], pixel[0]);
  return static_cast<uint8_t>(255 - std::min({RedOf(shown), GreenOf(shown), BlueOf(shown)}));
}

// The largest distance from white along `count` pixels `step` bytes apart.
uint8_t FurthestFromWhite(const uint8_t* first, int32_t count, size_t step, PixelLayout format) {
  uint8_t furthest = 0;
  for (int32_t i = 0; i < count; ++i) {
    furthest = std::max(furthest, DistanceFromWhite(first + static_cast<size_t>(i) * step, format));
  }
  return furthest;
}

}  // namespace

std::optional<uint8_t> NearWhiteTolerance(const BitmapView& picture) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  const size_t pixel = static_cast<size_t>(picture.bytes_per_pixel());
  const uint8_t* last_column = picture.Row(0) + static_cast<size_t>(picture.width - 1) * pixel;
  // A side is trimmed once the tolerance reaches its furthest pixel.
  const uint8_t sides[] = {
      FurthestFromWhite(picture.Row(0), picture.width, pixel, picture.layout),
      FurthestFromWhite(picture.Row(picture.height - 1), picture.width, pixel, picture.layout),
      FurthestFromWhite(picture.Row(0), picture.height, picture.stride, picture.layout),
      FurthestFromWhite(last_column, picture.height, picture.stride, picture.layout),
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

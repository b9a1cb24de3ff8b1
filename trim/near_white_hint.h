// For a picture the exact white rule leaves whole: is its margin white to
// the eye?
#pragma once

#include <cstdint>
#include <optional>

#include "core/bitmap.h"

namespace wt {

// The largest difference from white a hint is given for.
inline constexpr uint8_t kNearWhiteLimit = 32;

// When every pixel of the picture's outer rows and columns shows (over
// white) within kNearWhiteLimit of white on each channel, the smallest
// tolerance that would trim at least one row or column: the least, over the
// four sides, of the side's largest channel difference from white. Nothing
// otherwise, nor when that is 0 (the exact rule trims that side already),
// nor when every pixel is an outer one (at most 2 wide or high) and the
// tolerance would take them all. Reads the outer rows and columns only.
// Meant for a picture the default rule trims nothing off.
std::optional<uint8_t> NearWhiteTolerance(const BitmapView& picture);

}  // namespace wt

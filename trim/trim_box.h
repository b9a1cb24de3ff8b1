// The box a trim keeps: the smallest rectangle holding every pixel whose
// colour is not the background's.
#pragma once

#include <optional>

#include "core/bitmap.h"
#include "core/rect.h"

namespace wt {

// The colour treated as margin by default.
inline constexpr Colour kWhite = 0xFFFFFF;

// The leftmost, topmost, rightmost and bottommost pixels whose colour (blue,
// green, red; a fourth byte is not part of it) differs from `background`
// bound the box. Nothing when every pixel is the background, or the view is
// empty. Only the margin is read, plus at most one strip of columns on each
// side: the cost follows the margin's width, not the picture's.
std::optional<Rect> FindTrimBox(const BitmapView& picture, Colour background = kWhite);

}  // namespace wt

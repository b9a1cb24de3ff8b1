// The box a trim keeps: the smallest rectangle holding every pixel that is
// not margin.
#pragma once

#include <optional>

#include "core/bitmap.h"
#include "core/rect.h"
#include "trim/margin_rule.h"

namespace wt {

// The leftmost, topmost, rightmost and bottommost pixels that are not margin
// by the rule bound the box (a view without alpha is opaque). Nothing when
// every pixel is margin, or the view is empty. Only the margin is read, plus
// at most one strip of columns on each side: the cost follows the margin's
// width, not the picture's.
std::optional<Rect> FindTrimBox(const BitmapView& picture, const MarginRule& rule = {});

}  // namespace wt

// The box a trim keeps: the smallest rectangle holding every pixel that is
// not margin.
#pragma once

#include <optional>

#include "core/bitmap.h"
#include "core/rect.h"
#include "trim/margin_rule.h"

namespace wt {

// The leftmost, topmost, rightmost and bottommost pixels that are not margin
// by the rule bound the box. Nothing when every pixel is margin, or the view
// is empty. Any layout is read as stored, never converted, and judged as
// BitmapView::PixelAt shows it (16-bit samples by their high byte, fewer
// bits spread over 0..255, palette entries, the key's pixels transparent; a
// view without alpha, key or palette is opaque), so the box is the one the
// same pixels expanded to 8-bit blue, green, red, alpha would give. Only the
// margin is read, plus at most one strip of columns on each side: the cost
// follows the margin's width, not the picture's.
std::optional<Rect> FindTrimBox(const BitmapView& picture, const MarginRule& rule = {});

}  // namespace wt

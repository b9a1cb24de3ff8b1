// The trimmed picture: the box's pixels, seen in place.
#pragma once

#include "core/bitmap.h"
#include "core/rect.h"

namespace wt {

// The pixels of `box` (which lies within the picture), without a copy: the
// encoders read the picture's own rows, so a crop costs nothing however
// large the picture is.
inline BitmapView Crop(const BitmapView& picture, const Rect& box) { return picture.Part(box); }

}  // namespace wt

// A box grown by the margin the user keeps.
#pragma once

#include <cstdint>

#include "core/rect.h"

namespace wt {

// `box` grown by up to `margin` pixels on each side, within a picture of
// width × height (which holds the box).
Rect WithKeptMargin(const Rect& box, int32_t margin, int32_t width, int32_t height);

}  // namespace wt

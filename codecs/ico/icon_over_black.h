// An icon as it shows over black: what the trim sees of an icon, which it
// keeps whole.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"

namespace wt {

// From `rows` (top row first) of `width` pixels of blue, green, red and a
// fourth byte: when any fourth byte is not 0 the icon is drawn by it as
// alpha, each channel (c × alpha + 127) / 255; else each pixel shows its
// colour. (Over black, an AND mask changes nothing: where it is set the
// black stays and the colour is XORed onto it, where not the colour
// replaces it.) Empty when the memory cannot be had.
Bitmap ShownOverBlack(std::span<const uint8_t* const> rows, int32_t width,
                      const PixelPages& pages = {});

}  // namespace wt

// A view's rows in the two layouts every writer takes: for writers that
// cannot hold the picture's own layout (JPEG, an icon's RGBA image), and for
// the few checks that read pixels as 8-bit samples.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

namespace wt {

// Row `y`'s RowBytes(width) bytes as stored, starting on a byte: a packed
// part that starts inside a byte (first_bit) is shifted to bit 0, and the
// last byte's bits past the row are 0.
void AlignedRow(const BitmapView& view, int32_t y, uint8_t* out);

// Row `y` of the view as 8-bit blue, green, red, alpha, 4 × width bytes at
// `bgra` (pixel_layout.h: 16-bit samples by their high byte, fewer bits
// spread over 0..255, palette entries looked up, the key's pixels alpha 0).
void ExpandRow(const BitmapView& view, int32_t y, uint8_t* bgra);

// Row `y` as it shows over the opaque `background`: 8-bit blue, green, red,
// 3 × width bytes at `bgr`, alpha composited (compositing.h).
void ShownRow(const BitmapView& view, int32_t y, Colour background, uint8_t* bgr);

}  // namespace wt

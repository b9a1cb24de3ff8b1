// Run-length encoded BMP pixels (RLE8 and RLE4).
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/status.h"

namespace wt {

// Decodes RLE8 data into an 8-bit or RLE4 data into a 4-bit palette bitmap
// (top row first, zero-filled; the data's first row is its bottom row);
// pixels the data skips (by a delta, an early end of line or of the
// picture) keep index 0. False, with the bitmap left
// partly written, on a run, a delta or an end of line that leaves the
// picture, an index at or past `colours`, or data that ends before the
// picture does (kDamaged, the cause naming no format).
[[nodiscard]] Status DecodeRle(std::span<const uint8_t> data, uint32_t colours,
                               Bitmap& bitmap);

}  // namespace wt

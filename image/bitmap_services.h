// What the image store and the drawing layer ask of bitmaps: exact pixel
// reads, copy-blits with clipping and conversion, icons drawn through their
// mask, black fills, and conversion to and from rows of 24 or 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bitmap.h"
#include "image/device_context.h"

namespace wt {

// The colour of a pixel of a bitmap that needs its palette or masks; the
// caller has checked the bounds. Reads memory only, so scans that call it
// keep their loads hoisted.
[[gnu::pure]] Colour IndexedPixel(const MemoryDC* dc, int32_t x, int32_t y);

// The colour at (x, y) through a view of the bitmap selected in dc (its own
// or a mirror of it), or kInvalidColour outside it or when nothing is
// selected.
inline Colour PixelThroughView(const MemoryDC::ReadView& view, const MemoryDC* dc, int32_t x,
                               int32_t y) {
  // One unsigned compare per axis also catches negative coordinates; the
  // sides are 0 when nothing is selected.
  if (static_cast<uint32_t>(x) >= view.width || static_cast<uint32_t>(y) >= view.height) {
    return kInvalidColour;
  }
  if (view.bytes_per_pixel != 0) {
    const uint8_t* p = view.top_row + y * view.row_step + static_cast<size_t>(x) * view.bytes_per_pixel;
    return MakeColour(p[2], p[1], p[0]);
  }
  return IndexedPixel(dc, x, y);
}

// The colour of the pixel at (x, y) of the context's bitmap, or
// kInvalidColour outside it or when nothing is selected.
inline Colour GetPixel(const MemoryDC& dc, int32_t x, int32_t y) {
  return PixelThroughView(dc.View(), &dc, x, y);
}

// Copies width × height pixels from (src_x, src_y) of the source context's
// bitmap to (x, y) of the destination's, converting to the destination's
// format. Whatever falls outside either bitmap is clipped away. False when
// either context has no bitmap.
bool CopyBlit(MemoryDC& dest, int32_t x, int32_t y, int32_t width,
              int32_t height, const MemoryDC& src, int32_t src_x,
              int32_t src_y);

// Draws the icon at its own size with its top-left corner at (x, y): through
// its AND mask, or blended by its alpha when it has one. False when the
// context has no bitmap.
bool DrawIcon(MemoryDC& dest, int32_t x, int32_t y, const Icon& icon);

// Every pixel of [left, right) × [top, bottom) becomes black.
bool FillBlack(MemoryDC& dc, int32_t left, int32_t top, int32_t right,
               int32_t bottom);

// Converts the bitmap's pixels to `lines` bottom-up rows of blue, green, red,
// `stride` bytes apart, starting with the picture's last row; padding bytes
// become 0. Returns the number of rows written, 0 when the bitmap is
// selected into a context or the arguments do not fit.
int32_t ReadRowsBottomUp24(const Bitmap& bitmap, uint8_t* rows, size_t stride,
                           int32_t lines);

// Sets every pixel of the bitmap from rows of 24 (blue, green, red) or 32
// (blue, green, red, fourth byte) bits, `stride` bytes apart, in the given
// order. False when the bitmap is selected or the arguments do not fit.
bool WriteRows(Bitmap& bitmap, const uint8_t* rows, size_t stride,
               int bits_per_pixel, RowOrder order);

}  // namespace wt

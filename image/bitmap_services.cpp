/*
 * Pixel operations on the bitmaps selected into memory contexts: copies between them, icon drawing
 * and black fills, plus row transfers into and out of bitmaps not selected anywhere. Each drawing
 * call fetches the selected bitmap, fails when a context has none, and clips its rectangles with
 * Clip; a copy that lands nowhere still succeeds. Pairs of 24- and 32-bit bitmaps are copied as
 * bytes, row by row, and any other depth goes pixel by pixel through ColourAt and SetColourAt, so
 * paletted destinations take nearest entries. ReadRowsBottomUp24 and WriteRows refuse a bitmap
 * that is selected into a context.
 */
#include "image/bitmap_services.h"

#include <algorithm>
#include <cstring>

namespace wt {

// Expects a context with a bitmap selected and a point inside it; nothing is checked here.
Colour IndexedPixel(const MemoryDC* dc, int32_t x, int32_t y) {
  return dc->Selected()->ColourAt(x, y);
}
namespace {

struct Span {
  int32_t dest_x, dest_y, src_x, src_y, width, height;
};

// Clips a copy of width × height pixels between two rectangles of the given
// sizes. Works in 64 bits: coordinates near the int32 limits do not wrap.
bool Clip(int64_t dest_x, int64_t dest_y, int64_t width, int64_t height,
          int64_t src_x, int64_t src_y, int64_t dest_w, int64_t dest_h,
          int64_t src_w, int64_t src_h, Span* out) {
  // A negative origin moves the other origin by the same amount and shortens the copy: src_x −3,
  // dest_x 10, width 8 become src_x 0, dest_x 13, width 5.
  if (src_x < 0) { dest_x -= src_x; width += src_x; src_x = 0; }
  if (src_y < 0) { dest_y -= src_y; height += src_y; src_y = 0; }
  if (dest_x < 0) { src_x -= dest_x; width += dest_x; dest_x = 0; }
  if (dest_y < 0) { src_y -= dest_y; height += dest_y; dest_y = 0; }
  // Then the size is cut to the room left in both bitmaps.
  width = std::min({width, dest_w - dest_x, src_w - src_x});
  height = std::min({height, dest_h - dest_y, src_h - src_y});
  // On success every value lies within the bitmaps' own sizes, so the casts back to 32 bits lose
  // nothing.
  if (width <= 0 || height <= 0) return false;
  *out = {static_cast<int32_t>(dest_x), static_cast<int32_t>(dest_y),
          static_cast<int32_t>(src_x),  static_cast<int32_t>(src_y),
          static_cast<int32_t>(width),  static_cast<int32_t>(height)};
  return true;
}

bool IsDirect(const Bitmap& b) {
  return b.BitsPerPixel() == 24 || b.BitsPerPixel() == 32;
}

// Copies one row of direct-colour pixels between 24- and 32-bit layouts.
// A 32-bit destination gets 0 in its fourth byte.
void CopyDirectRow(uint8_t* dest, int dest_bytes, const uint8_t* src,
                   int src_bytes, int32_t count) {
  if (dest_bytes == 3 && src_bytes == 3) {
    std::memcpy(dest, src, static_cast<size_t>(count) * 3);
    return;
  }
  // Mixed layouts go pixel by pixel; a 32-bit source's fourth byte is dropped.
  for (int32_t i = 0; i < count; ++i, dest += dest_bytes, src += src_bytes) {
    dest[0] = src[0];
    dest[1] = src[1];
    dest[2] = src[2];
    if (dest_bytes == 4) dest[3] = 0;
  }
}

}  // namespace

bool CopyBlit(MemoryDC& dest, int32_t x, int32_t y, int32_t width,
              int32_t height, const MemoryDC& src, int32_t src_x,
              int32_t src_y) {
  Bitmap* to = dest.Selected();
  const Bitmap* from = src.Selected();
  // Having no bitmap selected on either side is the only failure.
  if (to == nullptr || from == nullptr) return false;
  Span s;
  if (!Clip(x, y, width, height, src_x, src_y, to->Width(), to->Height(),
            from->Width(), from->Height(), &s)) {
    return true;  // nothing lands inside: a successful empty copy
  }
  if (IsDirect(*to) && IsDirect(*from)) {
    const int to_bytes = to->BitsPerPixel() / 8;
    const int from_bytes = from->BitsPerPixel() / 8;
    for (int32_t row = 0; row < s.height; ++row) {
      uint8_t* d = to->Row(s.dest_y + row) + static_cast<size_t>(s.dest_x) * to_bytes;
      const uint8_t* p =
          from->Row(s.src_y + row) + static_cast<size_t>(s.src_x) * from_bytes;
      if (to_bytes == 4 && from_bytes == 4) {
        // Fourth bytes are never colour; copy them as they are.
        std::memcpy(d, p, static_cast<size_t>(s.width) * 4);
      } else {
        CopyDirectRow(d, to_bytes, p, from_bytes, s.width);
      }
    }
    return true;
  }
  // Other depths convert through colours: 16-bit writes pack by the masks, paletted writes take
  // the nearest entry.
  for (int32_t row = 0; row < s.height; ++row) {
    for (int32_t col = 0; col < s.width; ++col) {
      to->SetColourAt(s.dest_x + col, s.dest_y + row,
                      from->ColourAt(s.src_x + col, s.src_y + row));
    }
  }
  return true;
}

bool DrawIcon(MemoryDC& dest, int32_t x, int32_t y, const Icon& icon) {
  Bitmap* to = dest.Selected();
  if (to == nullptr) return false;
  const Bitmap& colour = icon.ColourBitmap();
  const Bitmap& mask = icon.MaskBitmap();
  Span s;
  // The whole icon is the source from its own origin; a negative x or y skips its left or top
  // pixels.
  if (!Clip(x, y, colour.Width(), colour.Height(), 0, 0, to->Width(),
            to->Height(), colour.Width(), colour.Height(), &s)) {
    return true;
  }
  for (int32_t row = 0; row < s.height; ++row) {
    const int32_t sy = s.src_y + row;
    const uint8_t* mask_row = mask.Row(sy);
    for (int32_t col = 0; col < s.width; ++col) {
      const int32_t sx = s.src_x + col;
      const int32_t dx = s.dest_x + col;
      const int32_t dy = s.dest_y + row;
      const Colour under = to->ColourAt(dx, dy);
      const Colour over = colour.ColourAt(sx, sy);
      Colour result;
      if (icon.HasAlpha()) {
        const unsigned alpha = colour.Row(sy)[4 * static_cast<size_t>(sx) + 3];
        auto blend = [alpha](unsigned top, unsigned bottom) {
          // Rounded blend: alpha 128 over a top of 255 and a bottom of 0 gives (255 × 128 + 127) /
          // 255 = 128.
          return static_cast<uint8_t>((top * alpha + bottom * (255 - alpha) + 127) / 255);
        };
        result = MakeColour(blend(RedOf(over), RedOf(under)),
                            blend(GreenOf(over), GreenOf(under)),
                            blend(BlueOf(over), BlueOf(under)));
      } else {
        // A set mask bit keeps the destination and XORs the colour into it; a clear bit draws the
        // colour alone. Mask bits are read leftmost-first.
        const bool keep = (mask_row[sx >> 3] >> (7 - (sx & 7))) & 1;
        result = ((keep ? under : 0) ^ over) & 0x00FFFFFFu;
      }
      to->SetColourAt(dx, dy, result);
    }
  }
  return true;
}

bool FillBlack(MemoryDC& dc, int32_t left, int32_t top, int32_t right,
               int32_t bottom) {
  Bitmap* bitmap = dc.Selected();
  if (bitmap == nullptr) return false;
  // Clipped by Fill, with right and bottom exclusive.
  bitmap->Fill(left, top, right, bottom, MakeColour(0, 0, 0));
  return true;
}

int32_t ReadRowsBottomUp24(const Bitmap& bitmap, uint8_t* rows, size_t stride,
                           int32_t lines) {
  const size_t row_bytes = static_cast<size_t>(bitmap.Width()) * 3;
  // Refuses a selected bitmap, null rows, a stride shorter than a 24-bit row, or no lines,
  // returning 0.
  if (bitmap.SelectedIn() != nullptr || rows == nullptr || stride < row_bytes ||
      lines <= 0) {
    return 0;
  }
  // Returns how many rows were written, at most the bitmap's height.
  lines = std::min(lines, bitmap.Height());
  const int from_bytes = bitmap.BitsPerPixel() / 8;
  for (int32_t i = 0; i < lines; ++i) {
    // Output row 0 is the picture's bottom row.
    const int32_t y = bitmap.Height() - 1 - i;
    uint8_t* out = rows + static_cast<size_t>(i) * stride;
    if (IsDirect(bitmap)) {
      CopyDirectRow(out, 3, bitmap.Row(y), from_bytes, bitmap.Width());
    } else {
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const Colour c = bitmap.ColourAt(x, y);
        out[3 * static_cast<size_t>(x)] = BlueOf(c);
        out[3 * static_cast<size_t>(x) + 1] = GreenOf(c);
        out[3 * static_cast<size_t>(x) + 2] = RedOf(c);
      }
    }
    // The padding after each row's pixels is zeroed up to the stride.
    std::memset(out + row_bytes, 0, stride - row_bytes);
  }
  return lines;
}

bool WriteRows(Bitmap& bitmap, const uint8_t* rows, size_t stride,
               int bits_per_pixel, RowOrder order) {
  // Only the stride is checked against the width; rows must hold Height() rows of stride bytes.
  if (bitmap.SelectedIn() != nullptr || rows == nullptr ||
      (bits_per_pixel != 24 && bits_per_pixel != 32) ||
      stride < static_cast<size_t>(bitmap.Width()) * (bits_per_pixel / 8)) {
    return false;
  }
  const int from_bytes = bits_per_pixel / 8;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    // For kBottomUp input, row 0 of rows is the picture's bottom row.
    const int32_t i = order == RowOrder::kTopDown ? y : bitmap.Height() - 1 - y;
    const uint8_t* in = rows + static_cast<size_t>(i) * stride;
    // Byte copies: a 32-bit source's fourth byte is dropped, and a 32-bit bitmap gets 0 there.
    if (IsDirect(bitmap)) {
      CopyDirectRow(bitmap.Row(y), bitmap.BitsPerPixel() / 8, in, from_bytes,
                    bitmap.Width());
    } else {
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const uint8_t* p = in + static_cast<size_t>(x) * from_bytes;
        bitmap.SetColourAt(x, y, MakeColour(p[2], p[1], p[0]));
      }
    }
  }
  return true;
}

}  // namespace wt

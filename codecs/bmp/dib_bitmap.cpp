/*
 * DibBitmap holds BMP-style rows at 1, 4, 8, 16, 24 or 32 bits, each row padded to a multiple of 4
 * bytes (DibStride). Create refuses bad sizes and depths by returning an empty bitmap, and gives
 * paletted depths a full palette. ColourAt reads any pixel as a colour, unpacking it by depth.
 * ToBitmap builds a Bitmap of 3 or 4 bytes per pixel and fills it row by row through ConvertRow.
 * ConvertRow copies bytes directly for 24 and 32 bits and uses ColourAt for the other depths.
 */
#include "codecs/bmp/dib_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace wt {
namespace {

bool IsPaletted(int bits) { return bits == 1 || bits == 4 || bits == 8; }

bool IsKnownDepth(int bits) {
  return IsPaletted(bits) || bits == 16 || bits == 24 || bits == 32;
}

// A masked 16-bit channel scaled to 0..255, rounding to nearest.
class Channel16 {
 public:
  explicit Channel16(uint16_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}
  uint8_t Of(uint16_t pixel) const {
    if (max_ == 0) return 0;
    const uint32_t value = (pixel & mask_) >> shift_;
    // For example, value 31 of maximum 63 gives (7905 + 31) / 63 = 125.
    return static_cast<uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  uint32_t mask_;
  int shift_;
  uint32_t max_;
};

// One picture row of the bitmap into `to`, `to_bytes` (3 or 4) a pixel; a
// 4-byte pixel gets the source's fourth byte at 32 bits and keeps 0
// otherwise (the bitmap starts zero-filled).
void ConvertRow(const DibBitmap& dib, int32_t y, uint8_t* to, size_t to_bytes) {
  const uint8_t* from = dib.Row(y);
  const auto width = static_cast<size_t>(dib.Width());
  const int bits = dib.BitsPerPixel();
  // Same pixel size on both sides, so the whole row is copied at once.
  if (bits == 24 && to_bytes == 3) {
    std::memcpy(to, from, width * 3);
  } else if (bits == 32 && to_bytes == 4) {
    std::memcpy(to, from, width * 4);
  } else if (bits == 24 || bits == 32) {
    const size_t from_bytes = static_cast<size_t>(bits / 8);
    for (size_t x = 0; x < width; ++x, to += to_bytes, from += from_bytes) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  } else {
    // Depths 1, 4, 8 and 16 are looked up pixel by pixel.
    for (int32_t x = 0; x < dib.Width(); ++x) {
      const Colour c = dib.ColourAt(x, y);
      uint8_t* p = to + static_cast<size_t>(x) * to_bytes;
      p[0] = BlueOf(c);
      p[1] = GreenOf(c);
      p[2] = RedOf(c);
    }
  }
}

}  // namespace

size_t DibStride(uint32_t width, int bits_per_pixel) {
  const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(bits_per_pixel);
  // For example, width 5 at 24 bits is 120 bits, and (120 + 31) / 32 * 4 = 16 bytes.
  const uint64_t stride = (bits + 31) / 32 * 4;
  // 0 stands for a stride too big for size_t; Create refuses it.
  if (stride > std::numeric_limits<size_t>::max()) return 0;
  return static_cast<size_t>(stride);
}

DibBitmap DibBitmap::Create(int32_t width, int32_t height, int bits_per_pixel, RowOrder order,
                            std::span<const Colour> palette, ChannelMasks16 masks,
                            const PixelPages& pages) {
  DibBitmap dib;
  if (width <= 0 || height <= 0 || !IsKnownDepth(bits_per_pixel)) return dib;
  const size_t stride = DibStride(static_cast<uint32_t>(width), bits_per_pixel);
  // stride × height must fit size_t before anything is allocated.
  if (stride == 0 || static_cast<size_t>(height) > std::numeric_limits<size_t>::max() / stride) {
    return dib;
  }
  dib.pixels_ = AllocatePixels(stride * static_cast<size_t>(height), pages);
  if (!dib.pixels_) return dib;
  dib.width_ = width;
  dib.height_ = height;
  dib.bits_per_pixel_ = bits_per_pixel;
  dib.stride_ = stride;
  dib.order_ = order;
  if (IsPaletted(bits_per_pixel)) {
    // Every index the depth can hold has an entry, so no pixel reads past.
    const size_t entries = size_t{1} << bits_per_pixel;
    dib.palette_.assign(entries, MakeColour(0, 0, 0));
    // A short palette leaves black entries after its own; a long one is cut to the capacity.
    std::copy_n(palette.begin(), std::min(entries, palette.size()), dib.palette_.begin());
  }
  dib.masks_ = masks;
  return dib;
}

Colour DibBitmap::ColourAt(int32_t x, int32_t y) const {
  const uint8_t* from = Row(y);
  const auto i = static_cast<size_t>(x);
  switch (bits_per_pixel_) {
    case 24:
    case 32: {
      const uint8_t* p = from + i * static_cast<size_t>(bits_per_pixel_ / 8);
      return MakeColour(p[2], p[1], p[0]);
    }
    case 16: {
      // Each 16-bit pixel is stored low byte first.
      const auto v = static_cast<uint16_t>(from[2 * i] | (from[2 * i + 1] << 8));
      return MakeColour(Channel16(masks_.red).Of(v), Channel16(masks_.green).Of(v),
                        Channel16(masks_.blue).Of(v));
    }
    case 8:
      return palette_[from[i]];
    case 4:
      // The high nibble holds the even pixel.
      return palette_[(from[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F];
    case 1:
      return palette_[(from[i >> 3] >> (7 - (i & 7))) & 1];
  }
  // Any other depth reads as black.
  return MakeColour(0, 0, 0);
}

Bitmap ToBitmap(const DibBitmap& dib, PixelLayout format, const PixelPages& pages) {
  Bitmap bitmap = Bitmap::Create(dib.Width(), dib.Height(), format, pages);
  if (bitmap.empty()) return bitmap;
  const auto to_bytes = static_cast<size_t>(BytesPerPixel(format));
  for (int32_t y = 0; y < dib.Height(); ++y) ConvertRow(dib, y, bitmap.Row(y), to_bytes);
  return bitmap;
}

}  // namespace wt

// A device-independent bitmap as BMP files and the bitmap entries of icon
// files hold it: 1, 4, 8, 16, 24 or 32 bits per pixel, rows top-down or
// bottom-up and padded to 4 bytes, a palette up to 8 bits, channel masks at
// 16 bits. The readers decode into one at the file's own depth, then turn it
// into a core Bitmap of the colours it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "core/bitmap.h"

namespace wt {

enum class RowOrder { kTopDown, kBottomUp };

// Where each channel of a 16-bit pixel lives. The default is 5-5-5.
struct ChannelMasks16 {
  uint16_t red = 0x7C00;
  uint16_t green = 0x03E0;
  uint16_t blue = 0x001F;
};

// Bytes per row: width × bits rounded up to whole 32-bit words. 0 when the
// row would not fit a size_t.
size_t DibStride(uint32_t width, int bits_per_pixel);

class DibBitmap {
 public:
  DibBitmap() = default;
  // Zero-filled rows. Bits per pixel 1, 4, 8 (with a palette of up to
  // 2^bits colours; missing entries are black), 16, 24 or 32. Empty when a
  // side is not positive, the depth unknown or the memory cannot be had;
  // callers check the size against their Limits first.
  static DibBitmap Create(int32_t width, int32_t height, int bits_per_pixel, RowOrder order,
                          std::span<const Colour> palette = {}, ChannelMasks16 masks = {},
                          const PixelPages& pages = {});

  bool empty() const { return pixels_ == nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int BitsPerPixel() const { return bits_per_pixel_; }
  size_t Stride() const { return stride_; }
  RowOrder Order() const { return order_; }
  std::span<const Colour> Palette() const { return palette_; }
  ChannelMasks16 Masks() const { return masks_; }

  // The pixel memory in the file's row order, and picture row y (0 is the
  // top row) wherever the order puts it.
  uint8_t* Pixels() { return pixels_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  const uint8_t* Row(int32_t y) const { return pixels_.get() + MemoryRow(y) * stride_; }

  // The colour of a pixel inside the bitmap (the caller checks the bounds):
  // a palette entry, masked 16-bit channels scaled to 0..255, or the blue,
  // green and red bytes; a fourth byte is never part of it.
  Colour ColourAt(int32_t x, int32_t y) const;

 private:
  size_t MemoryRow(int32_t y) const {
    return static_cast<size_t>(order_ == RowOrder::kTopDown ? y : height_ - 1 - y);
  }

  PixelBuffer pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int bits_per_pixel_ = 0;
  size_t stride_ = 0;
  RowOrder order_ = RowOrder::kTopDown;
  std::vector<Colour> palette_;
  ChannelMasks16 masks_;
};

// The bitmap's colours as top-down rows of the format: blue, green, red,
// and for kBgra32 the fourth byte of 32-bit pixels (0 at other depths).
// Empty when the memory cannot be had.
Bitmap ToBitmap(const DibBitmap& dib, PixelLayout format, const PixelPages& pages = {});

}  // namespace wt

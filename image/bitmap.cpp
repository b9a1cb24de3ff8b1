/*
 * Builds the pixel memory of device-independent and display-compatible bitmaps, reads and writes
 * single pixels at every supported depth, and pairs a colour bitmap with a 1-bit mask as an icon.
 * Make is the one allocator: it checks size and depth, computes the padded stride, allocates, and
 * sets top_row_ and row_step_ so that Row(y) reaches picture row y whichever way the rows lie in
 * memory. CreateDib adds a palette and 16-bit masks on top of it, and CreateDisplayCompatible adds
 * the display flag. Pixel access switches on bits per pixel: paletted writes pick the nearest
 * palette entry, and 16-bit channels are scaled through their masks.
 */
#include "image/bitmap.h"

#include "image/device_context.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace wt {
namespace {

bool IsPaletted(int bits) { return bits == 1 || bits == 4 || bits == 8; }

bool IsKnownDepth(int bits) {
  return IsPaletted(bits) || bits == 16 || bits == 24 || bits == 32;
}

// Scales a masked 16-bit channel to 0..255, rounding to nearest.
uint8_t Channel16(uint16_t pixel, uint16_t mask) {
  // A zero mask gives 0 here, so neither countr_zero of 0 nor a division by a zero max is reached.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  const uint32_t value = (pixel & mask) >> shift;
  // Example: mask 0x03E0 gives shift 5 and max 31, so a channel value of 16 becomes (16 × 255 +
  // 15) / 31 = 132.
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

uint16_t Pack16(uint8_t value, uint16_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  // The inverse of Channel16, also rounded: 132 with max 31 gives (132 × 31 + 127) / 255 = 16,
  // shifted back to 0x0200.
  return static_cast<uint16_t>(((value * max + 127) / 255) << shift);
}

}  // namespace

Bitmap::~Bitmap() {
  // The context it is selected into is told before the pixel memory goes away.
  if (selected_in_ != nullptr) selected_in_->Deselect();
}

size_t DibStride(uint32_t width, int bits_per_pixel) {
  // Computed in 64 bits so width × bits cannot wrap; width 3 at 24 bits is 72 bits, rounded up to
  // 96 bits, 12 bytes, and width 1 at 1 bit still takes 4 bytes.
  const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(bits_per_pixel);
  const uint64_t stride = (bits + 31) / 32 * 4;
  // 0 is the failure value, which Make refuses.
  if (stride > std::numeric_limits<size_t>::max()) return 0;
  return static_cast<size_t>(stride);
}

std::unique_ptr<Bitmap> Bitmap::Make(int32_t width, int32_t height,
                                     int bits_per_pixel, RowOrder order,
                                     bool spare_row) {
  if (width <= 0 || height <= 0 || !IsKnownDepth(bits_per_pixel)) return nullptr;
  const size_t stride = DibStride(static_cast<uint32_t>(width), bits_per_pixel);
  // The spare row is memory only: it is not counted in the height and Row never addresses it.
  const size_t rows = static_cast<size_t>(height) + (spare_row ? 1 : 0);
  // Guards stride × rows against overflowing size_t before allocating.
  if (stride == 0 || rows > std::numeric_limits<size_t>::max() / stride) {
    return nullptr;
  }
  PixelBuffer pixels = AllocatePixels(stride * rows);
  if (!pixels) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new Bitmap());
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->bits_per_pixel_ = bits_per_pixel;
  bitmap->stride_ = stride;
  bitmap->order_ = order;
  bitmap->pixels_ = std::move(pixels);
  bitmap->spare_row_ = spare_row;
  const auto step = static_cast<ptrdiff_t>(stride);
  // Bottom-up rows put the top picture row last in memory: with height 3 and stride 12, top_row_
  // is at offset 24, Row(2) at 0, and the spare row, if any, at 36.
  if (order == RowOrder::kTopDown) {
    bitmap->top_row_ = bitmap->pixels_.get();
    bitmap->row_step_ = step;
  } else {
    bitmap->top_row_ = bitmap->pixels_.get() + (height - 1) * step;
    bitmap->row_step_ = -step;
  }
  return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::CreateDib(int32_t width, int32_t height,
                                          int bits_per_pixel, RowOrder order,
                                          std::span<const Colour> palette,
                                          ChannelMasks16 masks) {
  std::unique_ptr<Bitmap> bitmap = Make(width, height, bits_per_pixel, order);
  if (!bitmap) return nullptr;
  if (IsPaletted(bits_per_pixel)) {
    // The palette always gets 2^bits entries, so every index a pixel can hold reads inside it;
    // extra given entries are dropped and missing ones stay 0, black.
    const size_t entries = size_t{1} << bits_per_pixel;
    bitmap->palette_.assign(entries, 0);
    std::copy_n(palette.begin(), std::min(entries, palette.size()),
                bitmap->palette_.begin());
  }
  // Kept at every depth, but read only for 16-bit pixels.
  bitmap->masks_ = masks;
  return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::CreateDisplayCompatible(int32_t width,
                                                        int32_t height) {
  std::unique_ptr<Bitmap> bitmap =
      Make(width, height, 24, RowOrder::kBottomUp, /*spare_row=*/true);
  if (bitmap) bitmap->display_compatible_ = true;
  return bitmap;
}

// Depths below 24 only; ColourAt handles 24 and 32 itself.
Colour Bitmap::IndexedOrPackedColourAt(int32_t x, int32_t y) const {
  const uint8_t* row = Row(y);
  switch (bits_per_pixel_) {
    case 16: {
      const uint8_t* p = row + static_cast<size_t>(x) * 2;
      // 16-bit pixels are stored low byte first.
      const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return MakeColour(Channel16(v, masks_.red), Channel16(v, masks_.green),
                        Channel16(v, masks_.blue));
    }
    case 8:
      return palette_[row[x]];
    case 4:
      // Even x is the high nibble: x = 3 reads the low nibble of byte 1.
      return palette_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
    case 1:
      // Leftmost pixel is the most significant bit: x = 10 reads bit 5 of byte 1.
      return palette_[(row[x >> 3] >> (7 - (x & 7))) & 1];
  }
  return kInvalidColour;
}

// Squared distance in red, green and blue; the strict comparison keeps the lowest index on a tie,
// and an empty palette gives 0.
uint8_t Bitmap::NearestIndex(Colour colour) const {
  uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int dr = RedOf(palette_[i]) - RedOf(colour);
    const int dg = GreenOf(palette_[i]) - GreenOf(colour);
    const int db = BlueOf(palette_[i]) - BlueOf(colour);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

void Bitmap::SetColourAt(int32_t x, int32_t y, Colour colour) {
  uint8_t* row = Row(y);
  switch (bits_per_pixel_) {
    case 32:
    case 24: {
      // A 32-bit pixel's fourth byte is left as it was.
      uint8_t* p = row + static_cast<size_t>(x) * (bits_per_pixel_ / 8);
      p[0] = BlueOf(colour);
      p[1] = GreenOf(colour);
      p[2] = RedOf(colour);
      return;
    }
    case 16: {
      const uint16_t v = Pack16(RedOf(colour), masks_.red) |
                         Pack16(GreenOf(colour), masks_.green) |
                         Pack16(BlueOf(colour), masks_.blue);
      row[2 * static_cast<size_t>(x)] = static_cast<uint8_t>(v);
      row[2 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    case 8:
      row[x] = NearestIndex(colour);
      return;
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      uint8_t& byte = row[x >> 1];
      // The old nibble is cleared before the index goes in; with a 16-entry palette the index
      // always fits four bits.
      byte = static_cast<uint8_t>((byte & ~(0x0F << shift)) |
                                  (NearestIndex(colour) << shift));
      return;
    }
    case 1: {
      const int shift = 7 - (x & 7);
      uint8_t& byte = row[x >> 3];
      byte = static_cast<uint8_t>((byte & ~(1 << shift)) |
                                  (NearestIndex(colour) << shift));
      return;
    }
  }
}

void Bitmap::Fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
                  Colour colour) {
  // Right and bottom are exclusive; after clipping, an empty or inverted rectangle writes nothing.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int32_t y = top; y < bottom; ++y) {
    if (bits_per_pixel_ >= 24) {
      // Keep the fourth byte of 32-bit pixels at 0 as well.
      uint8_t* p = Row(y) + static_cast<size_t>(left) * (bits_per_pixel_ / 8);
      const size_t bytes_per_pixel = static_cast<size_t>(bits_per_pixel_ / 8);
      for (int32_t x = left; x < right; ++x, p += bytes_per_pixel) {
        p[0] = BlueOf(colour);
        p[1] = GreenOf(colour);
        p[2] = RedOf(colour);
        if (bytes_per_pixel == 4) p[3] = 0;
      }
    } else {
      // Below 24 bits each pixel goes through SetColourAt, so a paletted fill searches the nearest
      // entry for every pixel.
      for (int32_t x = left; x < right; ++x) SetColourAt(x, y, colour);
    }
  }
}

std::unique_ptr<Icon> Icon::Create(std::unique_ptr<Bitmap> colour,
                                   std::unique_ptr<Bitmap> mask) {
  // Mask and colour bitmap must match in size and the mask must be 1-bit; otherwise nothing is
  // taken over.
  if (!colour || !mask || mask->BitsPerPixel() != 1 ||
      colour->Width() != mask->Width() || colour->Height() != mask->Height()) {
    return nullptr;
  }
  std::unique_ptr<Icon> icon(new Icon());
  // Only a 32-bit colour bitmap can have alpha; the scan stops at the first pixel whose fourth
  // byte is non-zero.
  if (colour->BitsPerPixel() == 32) {
    for (int32_t y = 0; y < colour->Height() && !icon->has_alpha_; ++y) {
      const uint8_t* p = colour->Row(y);
      for (int32_t x = 0; x < colour->Width(); ++x) {
        if (p[4 * static_cast<size_t>(x) + 3] != 0) {
          icon->has_alpha_ = true;
          break;
        }
      }
    }
  }
  icon->colour_ = std::move(colour);
  icon->mask_ = std::move(mask);
  return icon;
}

}  // namespace wt

// Bitmaps and icons: the pixel stores under the image table.
//
// A Bitmap is either device-independent (1, 4, 8, 16, 24 or 32 bits per
// pixel, rows top-down or bottom-up, padded to 4 bytes, with direct access to
// its memory) or display-compatible. The display format is ours to choose:
// 24-bit bottom-up rows with one spare row after them, which is exactly the
// layout a save hands to the writers, so saving one needs no copy. An Icon
// is a colour bitmap plus an AND mask. Both are Images; an Image is owned by
// whoever holds its unique_ptr (the image table, for every stored picture).
//
// Colours are 0x00BBGGRR. Pixel rows of 24 and 32 bits hold blue, green, red
// (and a fourth byte for 32 bits, which is never part of a colour).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/pixel_memory.h"

namespace wt {

using Colour = uint32_t;  // 0x00BBGGRR
inline constexpr Colour kInvalidColour = 0xFFFFFFFFu;

constexpr Colour MakeColour(uint8_t red, uint8_t green, uint8_t blue) {
  return Colour{red} | (Colour{green} << 8) | (Colour{blue} << 16);
}
constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>(c >> 16); }

enum class ImageKind { kBitmap, kIcon };
enum class RowOrder { kTopDown, kBottomUp };

// Width, height and bits per pixel, as a bitmap describes itself.
struct BitmapDescription {
  int32_t width = 0;
  int32_t height = 0;
  int bits_per_pixel = 0;
};

// Bytes per row of a device-independent bitmap: width × bits rounded up to
// whole 32-bit words. 0 when the row would not fit a size_t.
size_t DibStride(uint32_t width, int bits_per_pixel);

class MemoryDC;

class Image {
 public:
  virtual ~Image() = default;
  virtual ImageKind Kind() const = 0;
  virtual BitmapDescription Describe() const = 0;
};

// Where each channel of a 16-bit pixel lives. The default is 5-5-5.
struct ChannelMasks16 {
  uint16_t red = 0x7C00;
  uint16_t green = 0x03E0;
  uint16_t blue = 0x001F;
};

class Bitmap final : public Image {
 public:
  // A device-independent bitmap, zero-filled. Bits per pixel 1, 4, 8 (with a
  // palette of up to 2^bits colours; missing entries are black), 16, 24 or
  // 32. Null when the size is not positive, the depth unknown or the memory
  // cannot be had.
  static std::unique_ptr<Bitmap> CreateDib(int32_t width, int32_t height,
                                           int bits_per_pixel, RowOrder order,
                                           std::span<const Colour> palette = {},
                                           ChannelMasks16 masks = {});
  // A bitmap in the display's format (see above), zero-filled.
  static std::unique_ptr<Bitmap> CreateDisplayCompatible(int32_t width,
                                                         int32_t height);

  // A bitmap destroyed while selected lets its context go first.
  ~Bitmap() override;

  ImageKind Kind() const override { return ImageKind::kBitmap; }
  BitmapDescription Describe() const override {
    return {width_, height_, bits_per_pixel_};
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int BitsPerPixel() const { return bits_per_pixel_; }
  size_t Stride() const { return stride_; }
  RowOrder Order() const { return order_; }
  bool IsDisplayCompatible() const { return display_compatible_; }
  // True when the memory holds one more row of Stride() bytes after the
  // picture's rows.
  bool HasSpareRow() const { return spare_row_; }

  // Start of the pixel memory and of picture row y (0 is the top row).
  uint8_t* Pixels() { return pixels_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  uint8_t* Row(int32_t y) { return top_row_ + y * row_step_; }
  const uint8_t* Row(int32_t y) const { return top_row_ + y * row_step_; }
  // Bytes from one picture row to the next below it; negative when bottom-up.
  ptrdiff_t RowStep() const { return row_step_; }

  std::span<const Colour> Palette() const { return palette_; }
  ChannelMasks16 Masks() const { return masks_; }

  // Colour of a pixel inside the bitmap (the caller checks the bounds).
  // Direct-colour pixels are read inline: this is the scans' inner loop.
  Colour ColourAt(int32_t x, int32_t y) const {
    if (bits_per_pixel_ >= 24) {
      const uint8_t* p =
          Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bits_per_pixel_ >> 3);
      return MakeColour(p[2], p[1], p[0]);
    }
    return IndexedOrPackedColourAt(x, y);
  }
  // Sets a pixel inside the bitmap; paletted bitmaps take the nearest entry.
  void SetColourAt(int32_t x, int32_t y, Colour colour);
  // Every pixel of the rectangle (clipped to the bitmap) becomes the colour.
  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
            Colour colour);

  // The memory context this bitmap is selected into, or null.
  const MemoryDC* SelectedIn() const { return selected_in_; }

  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

 private:
  friend class MemoryDC;
  Bitmap() = default;
  static std::unique_ptr<Bitmap> Make(int32_t width, int32_t height,
                                      int bits_per_pixel, RowOrder order,
                                      bool spare_row = false);
  uint8_t NearestIndex(Colour colour) const;
  // Reads memory only: loops that call ColourAt keep their loads hoisted.
  [[gnu::pure]] Colour IndexedOrPackedColourAt(int32_t x, int32_t y) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int bits_per_pixel_ = 0;
  size_t stride_ = 0;
  RowOrder order_ = RowOrder::kTopDown;
  bool display_compatible_ = false;
  bool spare_row_ = false;
  PixelBuffer pixels_;
  // Row y starts at top_row_ + y × row_step_; the step is negative for
  // bottom-up rows.
  uint8_t* top_row_ = nullptr;
  ptrdiff_t row_step_ = 0;
  std::vector<Colour> palette_;
  ChannelMasks16 masks_;
  MemoryDC* selected_in_ = nullptr;
};

// An icon: a colour bitmap and an AND mask of the same size. Where the mask
// bit is set the destination shows through; elsewhere the colour is drawn.
// A 32-bit colour bitmap with any non-zero fourth byte is drawn by its alpha.
class Icon final : public Image {
 public:
  // Null unless both are present and of the same size; the mask is 1-bit.
  static std::unique_ptr<Icon> Create(std::unique_ptr<Bitmap> colour,
                                      std::unique_ptr<Bitmap> mask);

  ImageKind Kind() const override { return ImageKind::kIcon; }
  BitmapDescription Describe() const override { return colour_->Describe(); }

  const Bitmap& ColourBitmap() const { return *colour_; }
  const Bitmap& MaskBitmap() const { return *mask_; }
  bool HasAlpha() const { return has_alpha_; }

 private:
  Icon() = default;
  std::unique_ptr<Bitmap> colour_;
  std::unique_ptr<Bitmap> mask_;
  bool has_alpha_ = false;
};

// True for a bitmap, false for an icon or null.
inline bool IsBitmap(const Image* image) {
  return image != nullptr && image->Kind() == ImageKind::kBitmap;
}

}  // namespace wt

// Pixels in memory.
//
// A Bitmap owns rows of pixels in one layout (pixel_layout.h), top row
// first, each `stride` bytes from the next, with the palette of a palette
// layout and the transparent key of a grey or RGB one. A BitmapView looks at
// rows someone else owns, a part of a bitmap included; it is what the trim
// and the encoders read. Bytes past a row's pixels (up to the stride) belong
// to no pixel and are never read as one.
//
// Colours are 0x00BBGGRR, so that white is 0xFFFFFF whatever the layout;
// with alpha, 0xAABBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/pixel_buffer.h"
#include "core/pixel_layout.h"
#include "core/rect.h"

namespace wt {

using Colour = uint32_t;  // 0x00BBGGRR
using Rgba = uint32_t;    // 0xAABBGGRR

constexpr Colour MakeColour(uint8_t red, uint8_t green, uint8_t blue) {
  return Colour{red} | (Colour{green} << 8) | (Colour{blue} << 16);
}
constexpr Rgba MakeRgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return MakeColour(red, green, blue) | (Rgba{alpha} << 24);
}
// The colour treated as margin by default.
inline constexpr Colour kWhite = 0xFFFFFF;

constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t AlphaOf(Rgba c) { return static_cast<uint8_t>(c >> 24); }

// What an index beyond the palette's entries shows: opaque black, as
// libpng and BMP readers show it.
inline constexpr Rgba kMissingEntry = 0xFF000000;

struct BitmapView {
  const uint8_t* pixels = nullptr;  // the byte holding the top row's first pixel
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  PixelLayout layout = kBgr8;
  // kPalette: the entries, 0xAABBGGRR, in the file's order (an index past
  // them shows kMissingEntry).
  std::span<const Rgba> palette;
  // kGrey and kBgr: the samples that show as transparent.
  std::optional<ColourKey> key;
  // Packed layouts: the bit, from the most significant, at which each row's
  // first pixel starts in its first byte (a part that does not start on a
  // byte); 0 otherwise.
  uint8_t first_bit = 0;

  // Whole bytes a pixel (0 for packed layouts).
  int bytes_per_pixel() const { return layout.BytesPerPixel(); }
  const uint8_t* Row(int32_t y) const { return pixels + static_cast<size_t>(y) * stride; }
  // True when pixels may be transparent: an alpha channel, a key, or a
  // palette with an entry of alpha below 255.
  bool MayBeTransparent() const;
  // A pixel inside the view (the caller checks the bounds) as 8-bit samples
  // (16-bit samples by their high byte, fewer bits spread over 0..255, a
  // palette index as its entry), alpha 0 where the key marks it.
  Rgba PixelAt(int32_t x, int32_t y) const;
  // The same pixel's colour, whatever its alpha.
  Colour ColourAt(int32_t x, int32_t y) const { return PixelAt(x, y) & 0xFFFFFF; }
  // The part of the view inside `rect`, which must lie within it.
  BitmapView Part(const Rect& rect) const;
};

// A view of rows without palette or key, which someone else owns.
inline BitmapView ViewOfRows(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                             PixelLayout layout) {
  BitmapView view;
  view.pixels = pixels;
  view.width = width;
  view.height = height;
  view.stride = stride;
  view.layout = layout;
  return view;
}

class Bitmap {
 public:
  Bitmap() = default;
  // Zero-filled rows of RowBytes rounded up to a multiple of 4, from the
  // pages given (see pixel_buffer.h). Empty when a side is not positive, the
  // layout is not valid or the memory cannot be had; callers check the size
  // against their Limits first.
  static Bitmap Create(int32_t width, int32_t height, PixelLayout layout,
                       const PixelPages& pages = {});

  bool empty() const { return pixels_ == nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t stride() const { return stride_; }
  PixelLayout layout() const { return layout_; }
  const std::vector<Rgba>& palette() const { return palette_; }
  const std::optional<ColourKey>& key() const { return key_; }
  // At most 2^depth entries for a palette layout.
  void SetPalette(std::vector<Rgba> palette) { palette_ = std::move(palette); }
  void SetKey(std::optional<ColourKey> key) { key_ = key; }

  uint8_t* Row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int32_t y) const {
    return pixels_.get() + static_cast<size_t>(y) * stride_;
  }
  uint8_t* Pixels() { return pixels_.get(); }
  BitmapView View() const {
    return {pixels_.get(), width_, height_, stride_, layout_, palette_, key_, 0};
  }

 private:
  PixelBuffer pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t stride_ = 0;
  PixelLayout layout_ = kBgr8;
  std::vector<Rgba> palette_;
  std::optional<ColourKey> key_;
};

// Bytes per row of a Bitmap: RowBytes rounded up to a multiple of 4 (the
// layout BMP rows have).
constexpr size_t BitmapStride(uint32_t width, PixelLayout layout) {
  return (RowBytes(width, layout) + 3) & ~size_t{3};
}

}  // namespace wt

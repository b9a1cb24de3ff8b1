// Pixels in memory.
//
// A Bitmap owns rows of pixels, top row first, each `stride` bytes from the
// next: blue, green, red (kBgr24) or blue, green, red, alpha (kBgra32). A
// BitmapView looks at rows of either layout that someone else owns, a part
// of a bitmap included; it is what the trim and the encoders read. Bytes
// past a row's pixels (up to the stride) belong to no pixel and are never
// read as one.
//
// Colours are 0x00BBGGRR, so that white is 0xFFFFFF whatever the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/pixel_buffer.h"
#include "core/rect.h"

namespace wt {

using Colour = uint32_t;  // 0x00BBGGRR

constexpr Colour MakeColour(uint8_t red, uint8_t green, uint8_t blue) {
  return Colour{red} | (Colour{green} << 8) | (Colour{blue} << 16);
}
// The colour treated as margin by default.
inline constexpr Colour kWhite = 0xFFFFFF;

constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>(c >> 16); }

enum class PixelFormat : uint8_t { kBgr24, kBgra32 };

constexpr int BytesPerPixel(PixelFormat format) {
  return format == PixelFormat::kBgra32 ? 4 : 3;
}

struct BitmapView {
  const uint8_t* pixels = nullptr;  // the top row's first pixel
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  PixelFormat format = PixelFormat::kBgr24;

  int bytes_per_pixel() const { return BytesPerPixel(format); }
  const uint8_t* Row(int32_t y) const { return pixels + static_cast<size_t>(y) * stride; }
  // The colour of a pixel inside the view (the caller checks the bounds).
  Colour ColourAt(int32_t x, int32_t y) const {
    const uint8_t* p = Row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes_per_pixel());
    return MakeColour(p[2], p[1], p[0]);
  }
  // The part of the view inside `rect`, which must lie within it.
  BitmapView Part(const Rect& rect) const {
    return {Row(rect.top) + static_cast<size_t>(rect.left) * static_cast<size_t>(bytes_per_pixel()),
            rect.width, rect.height, stride, format};
  }
};

class Bitmap {
 public:
  Bitmap() = default;
  // Zero-filled (black, alpha 0) rows of width × bytes per pixel, rounded up
  // to a multiple of 4, from the pages given (see pixel_buffer.h). Empty
  // when a side is not positive or the memory cannot be had; callers check
  // the size against their Limits first.
  static Bitmap Create(int32_t width, int32_t height, PixelFormat format,
                       const PixelPages& pages = {});

  bool empty() const { return pixels_ == nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t stride() const { return stride_; }
  PixelFormat format() const { return format_; }

  uint8_t* Row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int32_t y) const {
    return pixels_.get() + static_cast<size_t>(y) * stride_;
  }
  uint8_t* Pixels() { return pixels_.get(); }
  BitmapView View() const { return {pixels_.get(), width_, height_, stride_, format_}; }

 private:
  PixelBuffer pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t stride_ = 0;
  PixelFormat format_ = PixelFormat::kBgr24;
};

// Bytes per row of a Bitmap: width × bytes per pixel rounded up to a
// multiple of 4 (the layout BMP rows and the old encode buffers have).
constexpr size_t BitmapStride(uint32_t width, PixelFormat format) {
  return (size_t{width} * static_cast<size_t>(BytesPerPixel(format)) + 3) & ~size_t{3};
}

}  // namespace wt

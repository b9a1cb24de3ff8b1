// How a picture's pixels are stored: the channels of a pixel and the bits of
// each sample, the way the file held them. A 1-bit scan stays bits, a grey
// page one byte a pixel, a 16-bit photograph 16 bits a sample; conversion
// happens only where a writer cannot hold the layout (pixel_rows.h).
//
// Rows are packed as PNG packs them: samples below 8 bits fill each byte
// from its most significant bit, 16-bit samples are big-endian (high byte
// first), and the channels of a pixel go blue, green, red (and alpha), as
// BMP and the JPEG writer take them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wt {

enum class Channels : uint8_t {
  kGrey,       // 1, 2, 4, 8 or 16 bits
  kGreyAlpha,  // grey, then alpha; 8 or 16 bits
  kBgr,        // 8 or 16 bits
  kBgra,       // 8 or 16 bits
  kPalette,    // an index into the picture's palette; 1, 2, 4 or 8 bits
};

struct PixelLayout {
  Channels channels = Channels::kBgr;
  uint8_t depth = 8;  // bits a sample (a palette index)

  constexpr int ChannelCount() const {
    switch (channels) {
      case Channels::kGreyAlpha: return 2;
      case Channels::kBgr: return 3;
      case Channels::kBgra: return 4;
      default: return 1;
    }
  }
  constexpr int BitsPerPixel() const { return ChannelCount() * depth; }
  // Whole bytes a pixel; 0 for layouts of less than a byte a pixel.
  constexpr int BytesPerPixel() const { return BitsPerPixel() / 8; }
  constexpr bool IsPacked() const { return depth < 8; }
  constexpr bool HasAlpha() const {
    return channels == Channels::kGreyAlpha || channels == Channels::kBgra;
  }
  constexpr bool IsGrey() const {
    return channels == Channels::kGrey || channels == Channels::kGreyAlpha;
  }
  // A combination PNG can hold: the set this type allows.
  constexpr bool IsValid() const {
    switch (channels) {
      case Channels::kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      case Channels::kPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
      default: return depth == 8 || depth == 16;
    }
  }
  constexpr bool operator==(const PixelLayout&) const = default;
};

// The layouts every writer takes as they are.
inline constexpr PixelLayout kBgr8{Channels::kBgr, 8};
inline constexpr PixelLayout kBgra8{Channels::kBgra, 8};
inline constexpr PixelLayout kGrey8{Channels::kGrey, 8};

// Whole bytes a pixel of the layout (0 when packed).
constexpr int BytesPerPixel(PixelLayout layout) { return layout.BytesPerPixel(); }

// Bytes that hold a row of `width` pixels, with no padding.
constexpr size_t RowBytes(uint32_t width, PixelLayout layout) {
  return (size_t{width} * static_cast<size_t>(layout.BitsPerPixel()) + 7) / 8;
}

// A sample value of `depth` bits as 8 bits: the high byte of 16, a level of
// fewer bits spread over 0..255 (1 bit: 0 or 255; 2 bits: × 85; 4: × 17).
constexpr uint8_t SampleTo8(unsigned value, int depth) {
  if (depth == 16) return static_cast<uint8_t>(value >> 8);
  if (depth == 8) return static_cast<uint8_t>(value);
  return static_cast<uint8_t>(value * (255u / ((1u << depth) - 1)));
}

// The samples (at the layout's depth) that PNG's tRNS marks transparent in
// a grey or RGB picture without alpha; grey keys have red = green = blue.
struct ColourKey {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  constexpr bool operator==(const ColourKey&) const = default;
};

}  // namespace wt

// How a view's pixels go into a PNG: the colour type and depth, and the
// palette or transparent colour written beside them. The source's colour
// model is kept where the pixels fit it, so that a grey, palette or 1-bit
// picture is not written three times its size as RGB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bitmap.h"
#include "core/source_coding.h"

namespace wt {

struct PngLayout {
  // In the order of PNG's colour types 2, 6, 0, 4, 3.
  enum class Kind : uint8_t { kRgb, kRgba, kGrey, kGreyAlpha, kPalette };
  Kind kind = Kind::kRgb;
  int bit_depth = 8;  // 1, 2 or 4 only for kGrey and kPalette
  // kPalette: the entries, 0xAABBGGRR, in the source's order, those of
  // alpha 0 zeroed.
  std::vector<uint32_t> palette;
  // kGrey, kRgb from a view with alpha: the colour (0x00BBGGRR, at 8 bits)
  // tRNS marks transparent, written for every pixel of alpha 0. No opaque
  // pixel has it, and every pixel's alpha is 0 or 255.
  std::optional<uint32_t> key;

  int ColourType() const;
  int Channels() const;
  int BitsPerPixel() const { return Channels() * bit_depth; }
  // Grey data deflates smaller with zlib's filtered strategy.
  bool IsGrey() const { return kind == Kind::kGrey || kind == Kind::kGreyAlpha; }
};

// The layout for the view from a source of the model:
// - kPalette: the same entries, in the same order, at the same depth, when
//   every pixel is one of them (alpha 0 matching any entry of alpha 0);
// - kGrey: grey at the source's depth when every shown pixel is grey and
//   its value exact at that depth (else 8 bits), with the source's tRNS key
//   where it still marks exactly the pixels of alpha 0, else grey and alpha;
//   never while `rgb_profile` (an RGB colour profile goes with the picture
//   and needs RGB pixels);
// - otherwise, and when the pixels do not fit: RGB with the source's key as
//   for grey, else RGBA when the view has alpha, else RGB.
// Always 8 bits deep but for grey and palette.
PngLayout ChoosePngLayout(const BitmapView& view, const ColourModel& model, bool rgb_profile);

// 8-bit RGBA, whatever the view.
PngLayout RgbaPngLayout();

// A pixel's colour as a palette matches it: 0xAABBGGRR, or 0 for alpha 0
// (whatever colour it hid). Pixels without alpha are opaque.
inline uint32_t PaletteKeyOf(const uint8_t* pixel, bool has_alpha) {
  const uint32_t alpha = has_alpha ? pixel[3] : 255;
  if (alpha == 0) return 0;
  return pixel[2] | (uint32_t{pixel[1]} << 8) | (uint32_t{pixel[0]} << 16) | (alpha << 24);
}

// Which entry of a palette (zeroed where alpha is 0) a pixel is: the first
// that matches. Read-only once made, so several threads may look up at once.
class PaletteIndex {
 public:
  explicit PaletteIndex(const std::vector<uint32_t>& palette);
  // The entry, or -1 when the colour is none of them.
  int Find(uint32_t key) const {
    for (uint32_t slot = Hash(key);; slot = (slot + 1) % kSlots) {
      if (index_[slot] < 0) return -1;
      if (keys_[slot] == key) return index_[slot];
    }
  }

 private:
  // Twice the most entries a palette has, so that a search ends soon.
  static constexpr uint32_t kSlots = 512;
  static uint32_t Hash(uint32_t key) { return (key * 0x9E3779B1u) >> 23; }
  std::array<uint32_t, kSlots> keys_{};
  std::array<int16_t, kSlots> index_{};
};

}  // namespace wt

#include "codecs/png/png_layout.h"

#include <bitset>

namespace wt {
namespace {

using Kind = PngLayout::Kind;

// Calls visit(pixel) for every pixel of the view, row by row, until it
// returns false; false then.
template <typename Visit>
bool EveryPixel(const BitmapView& view, Visit visit) {
  const auto step = static_cast<size_t>(view.bytes_per_pixel());
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* pixel = view.Row(y);
    for (int32_t x = 0; x < view.width; ++x, pixel += step) {
      if (!visit(pixel)) return false;
    }
  }
  return true;
}

PngLayout Layout(Kind kind, int depth = 8, std::optional<uint32_t> key = std::nullopt) {
  PngLayout layout;
  layout.kind = kind;
  layout.bit_depth = depth;
  layout.key = key;
  return layout;
}

bool IsPngDepth(int depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8; }

// The source's palette, when every pixel is one of its entries.
std::optional<PngLayout> AsPalette(const BitmapView& view, const ColourModel& model) {
  const int depth = model.bit_depth;
  if (model.palette.empty() || !IsPngDepth(depth) || model.palette.size() > (size_t{1} << depth)) {
    return std::nullopt;
  }
  PngLayout layout = Layout(Kind::kPalette, depth);
  layout.palette = model.palette;
  for (uint32_t& entry : layout.palette) {
    if ((entry >> 24) == 0) entry = 0;
  }
  const PaletteIndex index(layout.palette);
  const bool alpha = view.layout == kBgra8;
  if (!EveryPixel(view, [&](const uint8_t* p) { return index.Find(PaletteKeyOf(p, alpha)) >= 0; })) {
    return std::nullopt;
  }
  return layout;
}

// What the shown pixels (alpha above 0) are made of.
struct Shown {
  std::bitset<256> greys;       // the grey values used, when all are grey
  bool grey = true;             // every shown pixel has red = green = blue
  bool partly_transparent = false;  // some alpha is neither 0 nor 255
  bool key_used = false;        // some opaque pixel has the key's colour
};

Shown Survey(const BitmapView& view, bool want_grey, std::optional<uint32_t> key) {
  Shown shown;
  const bool alpha = view.layout == kBgra8;
  EveryPixel(view, [&](const uint8_t* p) {
    const uint8_t a = alpha ? p[3] : 255;
    if (a == 0) return true;
    if (a != 255) shown.partly_transparent = true;
    if (key && MakeColour(p[2], p[1], p[0]) == *key) shown.key_used = true;
    if (want_grey) {
      if (p[0] != p[1] || p[1] != p[2]) {
        shown.grey = false;
        return false;
      }
      shown.greys.set(p[0]);
    }
    return true;
  });
  return shown;
}

// True when every grey value is exact at the depth (as libpng scales them).
bool GreysFit(const std::bitset<256>& greys, int depth) {
  const unsigned step = 255 / ((1u << depth) - 1);
  for (unsigned v = 0; v < 256; ++v) {
    if (greys.test(v) && v % step != 0) return false;
  }
  return true;
}

// A key still marks exactly the pixels of alpha 0 when all the others are
// opaque and none of those has its colour.
bool KeyFits(const Shown& shown, bool alpha, std::optional<uint32_t> key) {
  return alpha && key && !shown.partly_transparent && !shown.key_used;
}

}  // namespace

int PngLayout::ColourType() const {
  constexpr int kTypes[] = {2, 6, 0, 4, 3};
  return kTypes[static_cast<int>(kind)];
}

int PngLayout::Channels() const {
  constexpr int kChannels[] = {3, 4, 1, 2, 1};
  return kChannels[static_cast<int>(kind)];
}

PaletteIndex::PaletteIndex(const std::vector<uint32_t>& palette) {
  index_.fill(-1);
  for (size_t i = 0; i < palette.size() && i < kSlots / 2; ++i) {
    if (Find(palette[i]) >= 0) continue;  // the first of equal entries
    uint32_t slot = Hash(palette[i]);
    while (index_[slot] >= 0) slot = (slot + 1) % kSlots;
    keys_[slot] = palette[i];
    index_[slot] = static_cast<int16_t>(i);
  }
}

PngLayout ChoosePngLayout(const BitmapView& view, const ColourModel& model, bool rgb_profile) {
  const bool alpha = view.layout == kBgra8;
  if (model.kind == ColourModel::Kind::kPalette) {
    if (std::optional<PngLayout> palette = AsPalette(view, model)) return std::move(*palette);
  }
  const bool grey = model.kind == ColourModel::Kind::kGrey && !rgb_profile;
  const std::optional<uint32_t> key = alpha ? model.transparent_key : std::nullopt;
  // An opaque RGB picture needs no look at its pixels.
  if (!grey && !key) return Layout(alpha ? Kind::kRgba : Kind::kRgb);
  Shown shown = Survey(view, grey, key);
  if (grey && shown.grey) {
    const bool keyed = KeyFits(shown, alpha, key) && RedOf(*key) == GreenOf(*key) &&
                       GreenOf(*key) == BlueOf(*key);
    if (alpha && !keyed) return Layout(Kind::kGreyAlpha);
    std::bitset<256> greys = shown.greys;
    if (keyed) greys.set(RedOf(*key));
    const int depth = IsPngDepth(model.bit_depth) && GreysFit(greys, model.bit_depth)
                          ? model.bit_depth : 8;
    return Layout(Kind::kGrey, depth, keyed ? key : std::nullopt);
  }
  // The grey survey stopped at the first colour.
  if (grey && key) shown = Survey(view, false, key);
  if (KeyFits(shown, alpha, key)) return Layout(Kind::kRgb, 8, key);
  return Layout(alpha ? Kind::kRgba : Kind::kRgb);
}

PngLayout RgbaPngLayout() { return Layout(Kind::kRgba); }

}  // namespace wt

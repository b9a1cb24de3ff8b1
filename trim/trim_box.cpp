#include "trim/trim_box.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "trim/margin_test.h"
#include "trim/strip_scan.h"

namespace wt {
namespace {

// The colour rule: the exact test when there is no tolerance (the default,
// so opaque pictures cost what they always did), the range test otherwise.
template <int kBytes>
std::optional<Rect> FindColourBox(const BitmapView& view, const MarginRule& rule) {
  if (rule.tolerance == 0) {
    const Colour background = rule.background & kWhite;
    return FindBoxBy(view, ShowsAs<kBytes, ExactColour>(ExactColour{background},
                                                         ColourRange::Around(background, 0)));
  }
  const ColourRange range = ColourRange::Around(rule.background, rule.tolerance);
  return FindBoxBy(view, ShowsAs<kBytes, ColourRange>(range, range));
}

// What a grey level or palette index of the view's depth shows as, 8-bit.
Rgba ValueShown(const BitmapView& view, unsigned value) {
  if (view.layout.channels == Channels::kPalette) {
    return value < view.palette.size() ? view.palette[value] : kMissingEntry;
  }
  const uint8_t grey = SampleTo8(value, view.layout.depth);
  const bool keyed = view.key && view.key->red == value && view.key->green == value &&
                     view.key->blue == value;
  return MakeRgba(grey, grey, grey, keyed ? 0 : 255);
}

// Grey levels and palette indices of at most 8 bits: every value judged
// once, into a table.
std::optional<Rect> FindIndexedBox(const BitmapView& view, const MarginRule& rule) {
  const unsigned values = 1u << view.layout.depth;
  std::array<bool, 256> margin{};
  unsigned margin_values = 0;
  for (unsigned v = 0; v < values; ++v) {
    margin[v] = IsMarginRgba(ValueShown(view, v), rule);
    margin_values += margin[v];
  }
  if (margin_values == values) return std::nullopt;
  if (margin_values == 0) return Rect{0, 0, view.width, view.height};
  if (view.layout.depth == 8) return FindBoxBy(view, ByteTable(margin));
  std::array<bool, 16> packed{};
  std::copy_n(margin.begin(), packed.size(), packed.begin());
  return FindBoxBy(view, PackedPixels(packed, view.layout.depth, view.first_bit));
}

template <int kChannelCount, int kSampleBytes>
std::optional<Rect> FindStoredBox(const BitmapView& view, const MarginRule& rule) {
  return FindBoxBy(view, StoredPixels<kChannelCount, kSampleBytes>(rule, view.key));
}

}  // namespace

std::optional<Rect> FindTrimBox(const BitmapView& picture, const MarginRule& rule) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
      !picture.layout.IsValid()) {
    return std::nullopt;
  }
  if (rule.tolerance == 255) return std::nullopt;  // every pixel is within it, by either rule
  const PixelLayout layout = picture.layout;
  if (layout == kBgra8 || (layout == kBgr8 && !picture.key)) {
    const bool alpha = layout == kBgra8;
    if (rule.kind == MarginRule::Kind::kTransparent) {
      // Without alpha every pixel is opaque, so content (the tolerance is below 255).
      if (!alpha) return Rect{0, 0, picture.width, picture.height};
      return FindBoxBy(picture, AlphaAtMost{rule.tolerance});
    }
    return alpha ? FindColourBox<4>(picture, rule) : FindColourBox<3>(picture, rule);
  }
  if (rule.kind == MarginRule::Kind::kTransparent && !picture.MayBeTransparent()) {
    return Rect{0, 0, picture.width, picture.height};
  }
  const bool wide = layout.depth == 16;
  switch (layout.channels) {
    case Channels::kGrey:
      return wide ? FindStoredBox<1, 2>(picture, rule) : FindIndexedBox(picture, rule);
    case Channels::kPalette:
      return FindIndexedBox(picture, rule);
    case Channels::kGreyAlpha:
      return wide ? FindStoredBox<2, 2>(picture, rule) : FindStoredBox<2, 1>(picture, rule);
    case Channels::kBgr:
      return wide ? FindStoredBox<3, 2>(picture, rule) : FindStoredBox<3, 1>(picture, rule);
    case Channels::kBgra:
      return FindStoredBox<4, 2>(picture, rule);  // 8 bits went above
  }
  return std::nullopt;
}

}  // namespace wt

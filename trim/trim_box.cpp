#include "trim/trim_box.h"

#include <cstdint>

#include "core/pixel_rows.h"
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

}  // namespace

std::optional<Rect> FindTrimBox(const BitmapView& picture, const MarginRule& rule) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    return std::nullopt;
  }
  if (rule.tolerance == 255) return std::nullopt;  // every pixel is within it, by either rule
  if (picture.layout != kBgr8 && picture.layout != kBgra8) {
    // Other layouts, for now, as 8-bit BGRA.
    Bitmap expanded = Bitmap::Create(picture.width, picture.height, kBgra8);
    if (expanded.empty()) return std::nullopt;
    for (int32_t y = 0; y < picture.height; ++y) ExpandRow(picture, y, expanded.Row(y));
    return FindTrimBox(expanded.View(), rule);
  }
  const bool alpha = picture.layout == kBgra8;
  if (rule.kind == MarginRule::Kind::kTransparent) {
    // Without alpha every pixel is opaque, so content (the tolerance is below 255).
    if (!alpha) return Rect{0, 0, picture.width, picture.height};
    return FindBoxBy(picture, AlphaAtMost{rule.tolerance});
  }
  return alpha ? FindColourBox<4>(picture, rule) : FindColourBox<3>(picture, rule);
}

}  // namespace wt

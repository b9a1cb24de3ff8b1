// The box search by every margin rule on arbitrary small pictures, against
// a pixel-by-pixel search; the hints on the same pictures must stay within
// them, and a part of the picture starting one pixel in. Input: width,
// height (its top bit: a key, the first pixel's samples), layout and rule,
// tolerance, background (red, green, blue), kept margin, then the pixels:
// for 8-bit blue, green, red (and alpha) as differences from the background
// (zero bytes are the background, opaque), for other layouts the bytes as
// stored; in rows packed with no bytes between them so that any read past
// a row's end is seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "core/bitmap.h"
#include "core/compositing.h"
#include "core/pixel_rows.h"
#include "trim/auto_background.h"
#include "trim/kept_margin.h"
#include "trim/margin_rule.h"
#include "trim/near_white_hint.h"
#include "trim/trim_box.h"

namespace {

using namespace wt;

const PixelLayout kLayouts[] = {
    kBgr8,         kBgra8,
    {Channels::kGrey, 1}, {Channels::kGrey, 2}, {Channels::kGrey, 4}, kGrey8,
    {Channels::kGrey, 16}, {Channels::kGreyAlpha, 8}, {Channels::kGreyAlpha, 16},
    {Channels::kBgr, 16}, {Channels::kBgra, 16}, {Channels::kPalette, 1},
    {Channels::kPalette, 2}, {Channels::kPalette, 4}, {Channels::kPalette, 8},
};

bool ObviouslyMargin(Rgba pixel, const MarginRule& rule) {
  const uint8_t alpha = AlphaOf(pixel);
  if (rule.kind == MarginRule::Kind::kTransparent) return alpha <= rule.tolerance;
  const uint8_t bgra[4] = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), alpha};
  const Colour shown = CompositeOver(bgra, rule.background);
  return std::abs(RedOf(shown) - RedOf(rule.background)) <= rule.tolerance &&
         std::abs(GreenOf(shown) - GreenOf(rule.background)) <= rule.tolerance &&
         std::abs(BlueOf(shown) - BlueOf(rule.background)) <= rule.tolerance;
}

std::optional<Rect> ObviousBox(const BitmapView& v, const MarginRule& rule) {
  int32_t left = v.width, top = v.height, right = -1, bottom = -1;
  std::vector<uint8_t> bgra(static_cast<size_t>(v.width) * 4);
  for (int32_t y = 0; y < v.height; ++y) {
    ExpandRow(v, y, bgra.data());
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* p = &bgra[static_cast<size_t>(x) * 4];
      if (ObviouslyMargin(MakeRgba(p[2], p[1], p[0], p[3]), rule)) continue;
      left = std::min(left, x), top = std::min(top, y);
      right = std::max(right, x), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

bool Within(const Rect& r, const BitmapView& v) {
  return r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 && r.left + r.width <= v.width &&
         r.top + r.height <= v.height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int32_t width = 1 + data[0] % 80, height = 1 + data[1] % 8;
  // Bit 0 and bits 2-7 pick the layout (below 4: 8-bit blue, green, red,
  // and with alpha), bit 1 the rule.
  const PixelLayout format = kLayouts[((data[2] >> 2) * 2u + (data[2] & 1u)) % std::size(kLayouts)];
  const uint8_t tolerance = data[3];
  const Colour background = MakeColour(data[4], data[5], data[6]);
  const MarginRule rule{data[2] & 2 ? MarginRule::Kind::kTransparent : MarginRule::Kind::kColour,
                        background, tolerance};
  const int32_t margin = data[7];

  const bool differences = format == kBgr8 || format == kBgra8;
  const size_t bytes = static_cast<size_t>(BytesPerPixel(format));
  const size_t row_bytes = RowBytes(static_cast<uint32_t>(width), format);
  const uint8_t base[4] = {BlueOf(background), GreenOf(background), RedOf(background), 255};
  std::vector<uint8_t> pixels(row_bytes * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t change = 8 + i < size ? data[8 + i] : 0;
    pixels[i] = differences ? base[i % bytes] ^ change : change;
  }
  BitmapView view = ViewOfRows(pixels.data(), width, height, row_bytes, format);
  // A palette of fewer entries than indices, the first the background,
  // the others its colour changed and alpha falling.
  std::vector<Rgba> palette;
  for (unsigned i = 0; i + 1 < (1u << format.depth) && format.channels == Channels::kPalette; ++i) {
    palette.push_back((background ^ (i * 0x0F0F0Fu)) | (Rgba{255u - (i * 37u) % 256u} << 24));
  }
  view.palette = palette;
  if ((data[1] & 0x80) && (format.channels == Channels::kGrey || format.channels == Channels::kBgr)) {
    // The first pixel's samples, stored at the layout's depth.
    const auto sample = [&](size_t c) {
      if (format.depth == 16) return static_cast<uint16_t>((pixels[2 * c] << 8) | pixels[2 * c + 1]);
      if (format.depth == 8) return uint16_t{pixels[c]};
      return static_cast<uint16_t>(pixels[0] >> (8 - format.depth));
    };
    view.key = format.channels == Channels::kGrey ? ColourKey{sample(0), sample(0), sample(0)}
                                                   : ColourKey{sample(2), sample(1), sample(0)};
  }

  const std::optional<Rect> box = FindTrimBox(view, rule);
  if (box != ObviousBox(view, rule)) __builtin_trap();
  if (box && !Within(WithKeptMargin(*box, margin, width, height), view)) __builtin_trap();
  if (width > 1) {
    const BitmapView part = view.Part(Rect{1, 0, width - 1, height});
    if (FindTrimBox(part, rule) != ObviousBox(part, rule)) __builtin_trap();
  }

  // The corner whose rule is chosen is margin by it.
  const MarginRule automatic = AutoMarginRule(view, tolerance);
  const Rgba corners[] = {view.PixelAt(0, 0), view.PixelAt(width - 1, 0),
                          view.PixelAt(0, height - 1), view.PixelAt(width - 1, height - 1)};
  if (std::none_of(std::begin(corners), std::end(corners),
                   [&](Rgba p) { return ObviouslyMargin(p, automatic); })) {
    __builtin_trap();
  }
  if (const std::optional<uint8_t> hint = NearWhiteTolerance(view)) {
    if (*hint == 0 || *hint > kNearWhiteLimit) __builtin_trap();
  }
  return 0;
}

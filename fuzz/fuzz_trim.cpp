// The box search by every margin rule on arbitrary small pictures, against
// a pixel-by-pixel search; the hints on the same pictures must stay within
// them. Input: width, height, layout and rule, tolerance, background (red,
// green, blue), kept margin, then the pixels as differences from the
// background (zero bytes are the background, opaque), in rows packed with
// no bytes between them so that any read past a row's end is seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "core/bitmap.h"
#include "core/compositing.h"
#include "trim/auto_background.h"
#include "trim/kept_margin.h"
#include "trim/margin_rule.h"
#include "trim/near_white_hint.h"
#include "trim/trim_box.h"

namespace {

using namespace wt;

bool ObviouslyMargin(const uint8_t* p, PixelLayout format, const MarginRule& rule) {
  const uint8_t alpha = format == kBgra8 ? p[3] : 255;
  if (rule.kind == MarginRule::Kind::kTransparent) return alpha <= rule.tolerance;
  const uint8_t bgra[4] = {p[0], p[1], p[2], alpha};
  const Colour shown = CompositeOver(bgra, rule.background);
  return std::abs(RedOf(shown) - RedOf(rule.background)) <= rule.tolerance &&
         std::abs(GreenOf(shown) - GreenOf(rule.background)) <= rule.tolerance &&
         std::abs(BlueOf(shown) - BlueOf(rule.background)) <= rule.tolerance;
}

std::optional<Rect> ObviousBox(const BitmapView& v, const MarginRule& rule) {
  int32_t left = v.width, top = v.height, right = -1, bottom = -1;
  for (int32_t y = 0; y < v.height; ++y) {
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* p =
          v.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(v.bytes_per_pixel());
      if (ObviouslyMargin(p, v.layout, rule)) continue;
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
  const PixelLayout format = data[2] & 1 ? kBgra8 : kBgr8;
  const uint8_t tolerance = data[3];
  const Colour background = MakeColour(data[4], data[5], data[6]);
  const MarginRule rule{data[2] & 2 ? MarginRule::Kind::kTransparent : MarginRule::Kind::kColour,
                        background, tolerance};
  const int32_t margin = data[7];

  const size_t bytes = static_cast<size_t>(BytesPerPixel(format));
  const size_t row_bytes = static_cast<size_t>(width) * bytes;
  const uint8_t base[4] = {BlueOf(background), GreenOf(background), RedOf(background), 255};
  std::vector<uint8_t> pixels(row_bytes * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t change = 8 + i < size ? data[8 + i] : 0;
    pixels[i] = base[i % bytes] ^ change;
  }
  const BitmapView view = ViewOfRows(pixels.data(), width, height, row_bytes, format);

  const std::optional<Rect> box = FindTrimBox(view, rule);
  if (box != ObviousBox(view, rule)) __builtin_trap();
  if (box && !Within(WithKeptMargin(*box, margin, width, height), view)) __builtin_trap();

  // The corner whose rule is chosen is margin by it.
  const MarginRule automatic = AutoMarginRule(view, tolerance);
  const size_t last = static_cast<size_t>(width - 1) * bytes;
  const uint8_t* corners[] = {view.Row(0), view.Row(0) + last, view.Row(height - 1),
                              view.Row(height - 1) + last};
  if (std::none_of(std::begin(corners), std::end(corners),
                   [&](const uint8_t* p) { return ObviouslyMargin(p, format, automatic); })) {
    __builtin_trap();
  }
  if (const std::optional<uint8_t> hint = NearWhiteTolerance(view)) {
    if (*hint == 0 || *hint > kNearWhiteLimit) __builtin_trap();
  }
  return 0;
}

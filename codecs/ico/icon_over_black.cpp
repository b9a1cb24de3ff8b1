/*
 * Flattens rows of four-byte pixels into a three-byte bitmap as they would show over black; every
 * row is scanned for a non-zero fourth byte first, so one choice, blend or copy, holds for the
 * whole picture.
 */
#include "codecs/ico/icon_over_black.h"

#include <algorithm>

namespace wt {
namespace {

bool AnyAlpha(std::span<const uint8_t* const> rows, size_t width) {
  return std::any_of(rows.begin(), rows.end(), [width](const uint8_t* row) {
    for (size_t x = 0; x < width; ++x) {
      if (row[4 * x + 3] != 0) return true;
    }
    return false;
  });
}

}  // namespace

Bitmap ShownOverBlack(std::span<const uint8_t* const> rows, int32_t width,
                      const PixelPages& pages) {
  Bitmap shown =
      Bitmap::Create(width, static_cast<int32_t>(rows.size()), PixelFormat::kBgr24, pages);
  if (shown.empty()) return shown;
  const auto pixels = static_cast<size_t>(width);
  // Decided once for all rows: a single pixel of alpha 1 makes every pixel whose fourth byte is 0
  // come out black.
  const bool blend = AnyAlpha(rows, pixels);
  for (size_t y = 0; y < rows.size(); ++y) {
    const uint8_t* from = rows[y];
    uint8_t* to = shown.Row(static_cast<int32_t>(y));
    for (size_t x = 0; x < pixels; ++x, from += 4, to += 3) {
      // With blending, a channel of 200 at alpha 128 gives (200 × 128 + 127) / 255 = 25727 / 255 =
      // 100.
      const unsigned alpha = from[3];
      for (int c = 0; c < 3; ++c) {
        // The bottom colour is black: its share, bottom × (255 - alpha), is 0.
        to[c] = blend ? static_cast<uint8_t>((from[c] * alpha + 127) / 255) : from[c];
      }
    }
  }
  return shown;
}

}  // namespace wt

// Whether one pixel is margin by a rule: small value types the box search
// inlines into its scans, one per rule and pixel layout, so that each scan's
// inner loop holds only its own test.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/bitmap.h"
#include "core/compositing.h"
#include "trim/margin_rule.h"

namespace wt {

// A colour that is exactly the background's: the default rule's test.
struct ExactColour {
  Colour background;  // 0x00BBGGRR
  bool Holds(uint8_t blue, uint8_t green, uint8_t red) const {
    return MakeColour(red, green, blue) == background;
  }
};

// A sample in [low, low + span]: one unsigned comparison, as samples below
// `low` wrap round to above `span`.
struct ChannelRange {
  uint8_t low = 0;
  uint8_t span = 0;
  bool Holds(uint8_t sample) const { return static_cast<uint8_t>(sample - low) <= span; }
  static ChannelRange Around(uint8_t centre, uint8_t tolerance) {
    const int low = std::max(0, centre - tolerance);
    const int high = std::min(255, centre + tolerance);
    return {static_cast<uint8_t>(low), static_cast<uint8_t>(high - low)};
  }
};

// A colour within the tolerance of the background's on each channel.
struct ColourRange {
  Colour background;
  ChannelRange blue, green, red;
  bool Holds(uint8_t b, uint8_t g, uint8_t r) const {
    return blue.Holds(b) & green.Holds(g) & red.Holds(r);  // no branch per channel
  }
  static ColourRange Around(Colour background, uint8_t tolerance) {
    return {background, ChannelRange::Around(BlueOf(background), tolerance),
            ChannelRange::Around(GreenOf(background), tolerance),
            ChannelRange::Around(RedOf(background), tolerance)};
  }
};

// Margin when the pixel, as it shows over the background, matches it. Blue,
// green, red pixels show as themselves; with alpha, an opaque pixel (the
// common case, tested first) shows as itself, a transparent one as the
// background, and the rest are composited.
template <int kBytesPerPixel, class Match>
struct ShowsAs {
  static constexpr int kBytes = kBytesPerPixel;
  Match match;
  bool IsMargin(const uint8_t* pixel) const {
    if constexpr (kBytes == 3) {
      return match.Holds(pixel[0], pixel[1], pixel[2]);
    } else {
      const uint8_t alpha = pixel[3];
      if (alpha == 255) [[likely]] return match.Holds(pixel[0], pixel[1], pixel[2]);
      if (alpha == 0) return true;
      const Colour shown = CompositeOver(pixel, match.background);
      return match.Holds(BlueOf(shown), GreenOf(shown), RedOf(shown));
    }
  }
};

// Margin when the alpha is at most the limit, whatever the colour.
struct AlphaAtMost {
  static constexpr int kBytes = 4;
  uint8_t limit;
  bool IsMargin(const uint8_t* pixel) const { return pixel[3] <= limit; }
};

// The rule's test for one pixel of the given layout, for callers that look
// at a few pixels only.
inline bool IsMarginPixel(const uint8_t* pixel, PixelFormat format, const MarginRule& rule) {
  const bool alpha = format == PixelFormat::kBgra32;
  if (rule.kind == MarginRule::Kind::kTransparent) {
    return (alpha ? pixel[3] : 255) <= rule.tolerance;
  }
  const ColourRange range = ColourRange::Around(rule.background, rule.tolerance);
  return alpha ? ShowsAs<4, ColourRange>{range}.IsMargin(pixel)
               : ShowsAs<3, ColourRange>{range}.IsMargin(pixel);
}

}  // namespace wt

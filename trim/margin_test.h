// Whether one pixel is margin by a rule: small value types the box search
// inlines into its scans, one per rule and pixel layout, so that each scan's
// inner loop holds only its own test.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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
    return blue.Holds(b) && green.Holds(g) && red.Holds(r);
  }
  static ColourRange Around(Colour background, uint8_t tolerance) {
    return {background, ChannelRange::Around(BlueOf(background), tolerance),
            ChannelRange::Around(GreenOf(background), tolerance),
            ChannelRange::Around(RedOf(background), tolerance)};
  }
};

// Blocks of 16 pixels tested at once, as 16-byte vectors (the compiler's
// vector extensions: SSE2 on x86-64, NEON on ARM, plain code elsewhere).
// Margin is by far the most common thing a scan reads, so a block is
// tested whole and only one holding content is read pixel by pixel. The
// functions below take and return no vector by value, so no calling
// convention depends on the target's vector registers.
using Vector16 = uint8_t __attribute__((vector_size(16)));
using Lanes4 = uint32_t __attribute__((vector_size(16)));

inline constexpr int kBlockPixels = 16;

inline bool AllBitsSet(const Vector16& mask) {
  uint64_t half[2];
  std::memcpy(half, &mask, sizeof half);
  return (half[0] & half[1]) == ~uint64_t{0};
}

// For each byte of a block, the range it must lie in: the ranges of a
// pixel's channels repeated. Each of the block's kBytes vectors starts at a
// different channel, as 16 is not a multiple of 3.
template <int kBytes>
struct BlockRanges {
  Vector16 low[kBytes];
  Vector16 span[kBytes];

  explicit BlockRanges(const std::array<ChannelRange, kBytes>& channels) {
    for (int v = 0; v < kBytes; ++v) {
      for (int i = 0; i < 16; ++i) {
        const ChannelRange& range = channels[(v * 16 + i) % kBytes];
        low[v][i] = range.low;
        span[v][i] = range.span;
      }
    }
  }
  // Each byte's mask, all bits set when it lies in its range.
  void InRange(const uint8_t* block, Vector16 (&samples)[kBytes],
               Vector16 (&masks)[kBytes]) const {
    for (int v = 0; v < kBytes; ++v) {
      std::memcpy(&samples[v], block + v * 16, 16);
      masks[v] = reinterpret_cast<Vector16>(static_cast<Vector16>(samples[v] - low[v]) <= span[v]);
    }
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
  // The same test for a whole block, as byte ranges: alpha must be 255.
  BlockRanges<kBytes> block;

  ShowsAs(const Match& m, const ColourRange& range) : match(m), block(Channels(range)) {}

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

  // True only when every pixel of the block is margin; false may still be
  // margin (partly transparent pixels are left to IsMargin).
  bool IsMarginBlock(const uint8_t* pixels) const {
    Vector16 samples[kBytes], masks[kBytes];
    block.InRange(pixels, samples, masks);
    if constexpr (kBytes == 3) {
      return AllBitsSet(masks[0] & masks[1] & masks[2]);
    } else {
      // Per pixel: opaque and in range, or transparent.
      Lanes4 margin = ~Lanes4{};
      for (int v = 0; v < kBytes; ++v) {
        const Lanes4 in_range = reinterpret_cast<Lanes4>(masks[v]) == ~Lanes4{};
        const Lanes4 transparent = (reinterpret_cast<Lanes4>(samples[v]) >> 24) == Lanes4{};
        margin &= reinterpret_cast<Lanes4>(in_range | transparent);
      }
      return AllBitsSet(reinterpret_cast<Vector16>(margin));
    }
  }

 private:
  static auto Channels(const ColourRange& range) {
    if constexpr (kBytes == 3) {
      return std::array<ChannelRange, 3>{range.blue, range.green, range.red};
    } else {
      return std::array<ChannelRange, 4>{range.blue, range.green, range.red, ChannelRange{255, 0}};
    }
  }
};

// Margin when the alpha is at most the limit, whatever the colour.
struct AlphaAtMost {
  static constexpr int kBytes = 4;
  uint8_t limit;
  BlockRanges<4> block;

  explicit AlphaAtMost(uint8_t alpha_limit)
      : limit(alpha_limit),
        block(std::array<ChannelRange, 4>{ChannelRange{0, 255}, ChannelRange{0, 255},
                                          ChannelRange{0, 255}, ChannelRange{0, alpha_limit}}) {}

  bool IsMargin(const uint8_t* pixel) const { return pixel[3] <= limit; }
  bool IsMarginBlock(const uint8_t* pixels) const {
    Vector16 samples[4], masks[4];
    block.InRange(pixels, samples, masks);
    return AllBitsSet(masks[0] & masks[1] & masks[2] & masks[3]);
  }
};

// The rule's test for one pixel of the given layout, for callers that look
// at a few pixels only.
inline bool IsMarginPixel(const uint8_t* pixel, PixelLayout format, const MarginRule& rule) {
  const bool alpha = format == kBgra8;
  if (rule.kind == MarginRule::Kind::kTransparent) {
    return (alpha ? pixel[3] : 255) <= rule.tolerance;
  }
  const ColourRange range = ColourRange::Around(rule.background, rule.tolerance);
  return alpha ? ShowsAs<4, ColourRange>(range, range).IsMargin(pixel)
               : ShowsAs<3, ColourRange>(range, range).IsMargin(pixel);
}

}  // namespace wt

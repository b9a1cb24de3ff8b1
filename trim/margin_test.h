// Whether one pixel is margin by a rule: small value types the box search
// inlines into its scans, one per rule and pixel layout, so that each scan's
// inner loop holds only its own test.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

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

// The rule's test for one pixel given as 8-bit samples (BitmapView::PixelAt),
// for callers that look at a few pixels only and for the tables below.
inline bool IsMarginRgba(Rgba pixel, const MarginRule& rule) {
  const uint8_t alpha = AlphaOf(pixel);
  if (rule.kind == MarginRule::Kind::kTransparent) return alpha <= rule.tolerance;
  const uint8_t bgra[4] = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), alpha};
  const Colour shown = CompositeOver(bgra, rule.background);
  return ColourRange::Around(rule.background, rule.tolerance)
      .Holds(BlueOf(shown), GreenOf(shown), RedOf(shown));
}

// Which values of one byte are margin, for pixels that are a byte (grey,
// a palette index): a table, and the 16-byte block test as one vector range
// when the margin values are one run of values (the greys a rule keeps
// always are; a palette's margin entry usually is).
struct ByteTable {
  static constexpr int kBytes = 1;
  std::array<bool, 256> margin{};
  bool one_run = false;
  BlockRanges<1> block{std::array<ChannelRange, 1>{}};

  explicit ByteTable(const std::array<bool, 256>& table) : margin(table) {
    int first = -1, last = -1, runs = 0;
    for (int v = 0; v < 256; ++v) {
      if (!margin[v]) continue;
      if (v == 0 || !margin[v - 1]) ++runs;
      if (first < 0) first = v;
      last = v;
    }
    one_run = runs == 1;
    if (one_run) {
      block = BlockRanges<1>(std::array<ChannelRange, 1>{
          ChannelRange{static_cast<uint8_t>(first), static_cast<uint8_t>(last - first)}});
    }
  }
  static int32_t StripScale() { return 3; }
  bool IsMargin(const uint8_t* pixel) const { return margin[*pixel]; }
  bool IsMarginBlock(const uint8_t* pixels) const {
    if (one_run) {
      Vector16 samples[1], masks[1];
      block.InRange(pixels, samples, masks);
      return AllBitsSet(masks[0]);
    }
    bool all = true;
    for (int i = 0; i < kBlockPixels; ++i) all &= margin[pixels[i]];
    return all;
  }
};

// Pixels of whole bytes in any other layout: 8-bit grey with alpha, 8-bit
// blue, green, red with a key, and every 16-bit layout. Samples are judged
// by their high byte (the first of the two); a key by the samples whole.
// Blocks of 16 are tested on the high bytes, opaque and in range (or, by
// the transparent rule, alpha within it); blocks holding keyed or partly
// transparent pixels are left to IsMargin.
template <int kChannelCount, int kSampleBytes>
struct StoredPixels {
  static constexpr int kBytes = kChannelCount * kSampleBytes;
  static constexpr bool kGrey = kChannelCount <= 2;
  static constexpr bool kAlpha = kChannelCount == 2 || kChannelCount == 4;

  bool transparent_rule = false;
  uint8_t limit = 0;  // the transparent rule's
  ColourRange range;
  bool keyed = false;
  uint16_t key[3] = {};  // blue, green, red samples (grey: the first)
  bool blocks = true;
  BlockRanges<kBytes> block;

  StoredPixels(const MarginRule& rule, const std::optional<ColourKey>& colour_key)
      : transparent_rule(rule.kind == MarginRule::Kind::kTransparent),
        limit(rule.tolerance),
        range(ColourRange::Around(rule.background, rule.tolerance)),
        block(ByteRanges(rule, range)) {
    if (colour_key && !kAlpha) {
      keyed = true;
      key[0] = colour_key->blue, key[1] = colour_key->green, key[2] = colour_key->red;
      if (kGrey && (key[0] != key[1] || key[1] != key[2])) keyed = false;  // matches no grey
    }
    // Without alpha nothing passes the transparent rule's block test; a grey
    // rule whose ranges do not meet keeps no opaque grey.
    blocks = transparent_rule ? kAlpha : !kGrey || GreyRange(range).has_value();
  }

  static uint16_t Sample(const uint8_t* pixel, int c) {
    if constexpr (kSampleBytes == 1) {
      return pixel[c];
    } else {
      return static_cast<uint16_t>((pixel[2 * c] << 8) | pixel[2 * c + 1]);
    }
  }
  static uint8_t High(const uint8_t* pixel, int c) { return pixel[c * kSampleBytes]; }

  bool IsMargin(const uint8_t* pixel) const {
    if (keyed) {
      const bool match = kGrey ? Sample(pixel, 0) == key[0]
                               : Sample(pixel, 0) == key[0] && Sample(pixel, 1) == key[1] &&
                                     Sample(pixel, 2) == key[2];
      if (match) return true;  // transparent: margin by either rule
    }
    const uint8_t alpha = kAlpha ? High(pixel, kChannelCount - 1) : 255;
    if (transparent_rule) return alpha <= limit;
    const uint8_t b = High(pixel, 0);
    const uint8_t g = kGrey ? b : High(pixel, 1);
    const uint8_t r = kGrey ? b : High(pixel, 2);
    if (alpha == 255) return range.Holds(b, g, r);
    if (alpha == 0) return true;
    const uint8_t bgra[4] = {b, g, r, alpha};
    const Colour shown = CompositeOver(bgra, range.background);
    return range.Holds(BlueOf(shown), GreenOf(shown), RedOf(shown));
  }

  bool IsMarginBlock(const uint8_t* pixels) const {
    if (!blocks) return false;
    Vector16 samples[kBytes], masks[kBytes];
    block.InRange(pixels, samples, masks);
    Vector16 all = masks[0];
    for (int v = 1; v < kBytes; ++v) all &= masks[v];
    return AllBitsSet(all);
  }

 private:
  // The range of each byte of a pixel: high bytes of colour samples in the
  // rule's range and alpha's opaque, or alpha's within the transparent
  // rule's limit and the rest anything; low bytes anything.
  static std::array<ChannelRange, kBytes> ByteRanges(const MarginRule& rule,
                                                     const ColourRange& range) {
    constexpr ChannelRange kAny{0, 255};
    std::array<ChannelRange, kBytes> bytes;
    bytes.fill(kAny);
    const bool transparent = rule.kind == MarginRule::Kind::kTransparent;
    // No grey is margin: the blocks are off (see the constructor).
    const ChannelRange grey = GreyRange(range).value_or(ChannelRange{});
    const ChannelRange colours[3] = {kGrey ? grey : range.blue, range.green, range.red};
    const int colour_channels = kGrey ? 1 : 3;
    for (int c = 0; c < colour_channels && !transparent; ++c) bytes[c * kSampleBytes] = colours[c];
    if constexpr (kAlpha) {
      bytes[(kChannelCount - 1) * kSampleBytes] =
          transparent ? ChannelRange{0, rule.tolerance} : ChannelRange{255, 0};
    }
    return bytes;
  }
  static std::optional<ChannelRange> Intersection(const ChannelRange& a, const ChannelRange& b) {
    const int low = std::max(a.low, b.low);
    const int high = std::min(a.low + a.span, b.low + b.span);
    if (high < low) return std::nullopt;
    return ChannelRange{static_cast<uint8_t>(low), static_cast<uint8_t>(high - low)};
  }
  // The greys within the range on every channel: none when the background
  // is not grey enough for the tolerance.
  static std::optional<ChannelRange> GreyRange(const ColourRange& range) {
    const std::optional<ChannelRange> blue_green = Intersection(range.blue, range.green);
    return blue_green ? Intersection(*blue_green, range.red) : std::nullopt;
  }
};

// Pixels of 1, 2 or 4 bits (grey levels, palette indices): which values are
// margin, and for each byte value whether every pixel it holds is, so that
// a row is passed over a byte, and a 64-bit word of 8 bytes, at a time. A
// row that starts inside a byte (a part's, `first_bit`) is read pixel by
// pixel: correct, and rare.
class PackedPixels {
 public:
  PackedPixels(const std::array<bool, 16>& margin_values, int depth, uint8_t first_bit)
      : depth_(depth), per_byte_(8 / depth), first_bit_(first_bit), value_(margin_values) {
    const unsigned mask = (1u << depth) - 1;
    int all_margin_values = 0;
    for (unsigned b = 0; b < 256; ++b) {
      bool all = true;
      for (int i = 0; i < per_byte_; ++i) all &= value_[(b >> (8 - depth * (i + 1))) & mask];
      byte_[b] = all;
      if (all) ++all_margin_values, word_ = uint64_t{b} * 0x0101010101010101u;
    }
    // One all-margin byte value (the usual: one margin level or index): a
    // word is margin when it repeats it. Several: byte by byte. None: never.
    word_kind_ = all_margin_values == 1 ? kPattern : all_margin_values == 0 ? kNever : kBytes;
  }

  int32_t StripScale() const { return 3 * per_byte_; }

  // The first pixel of the row that is not margin, from `from` towards `to`
  // (excluded) in steps of `step` (1 or -1), or `to`.
  int32_t FirstContent(const uint8_t* row, int32_t from, int32_t to, int32_t step) const {
    int32_t x = from;
    if (first_bit_ == 0) {
      // Pixel by pixel to a byte's edge, then whole words and bytes.
      const int32_t n = per_byte_, word = 8 * per_byte_;
      if (step > 0) {
        for (; x != to && x % n != 0; ++x) {
          if (!IsMarginAt(row, x)) return x;
        }
        while (to - x >= word && IsMarginWord(row + x / n)) x += word;
        while (to - x >= n && byte_[row[x / n]]) x += n;
      } else {
        for (; x != to && (x + 1) % n != 0; --x) {
          if (!IsMarginAt(row, x)) return x;
        }
        while (x - to >= word && IsMarginWord(row + x / n - 7)) x -= word;
        while (x - to >= n && byte_[row[x / n]]) x -= n;
      }
    }
    for (; x != to; x += step) {
      if (!IsMarginAt(row, x)) return x;
    }
    return to;
  }

 private:
  enum WordKind : uint8_t { kPattern, kBytes, kNever };

  bool IsMarginAt(const uint8_t* row, int32_t x) const {
    const size_t bit = first_bit_ + static_cast<size_t>(x) * static_cast<size_t>(depth_);
    const unsigned shift = 8 - static_cast<unsigned>(depth_) - static_cast<unsigned>(bit % 8);
    return value_[(row[bit / 8] >> shift) & ((1u << depth_) - 1)];
  }
  bool IsMarginWord(const uint8_t* bytes) const {
    switch (word_kind_) {
      case kPattern: {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word == word_;
      }
      case kBytes: {
        bool all = true;
        for (int i = 0; i < 8; ++i) all &= byte_[bytes[i]];
        return all;
      }
      case kNever: break;
    }
    return false;
  }

  int depth_;
  int per_byte_;
  uint8_t first_bit_;
  std::array<bool, 16> value_;
  std::array<bool, 256> byte_{};
  uint64_t word_ = 0;
  WordKind word_kind_ = kNever;
};

}  // namespace wt

// The box search on every pixel layout against the same pictures expanded
// to 8-bit blue, green, red, alpha (whose search margin_rule_test.cpp sets
// against the pixel-by-pixel one): random small pictures made of a margin
// near the rule's edges, specks, keys, palettes with alpha and entries
// missing, searched whole, as parts starting inside a byte, and as rows
// packed with no bytes between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "core/pixel_rows.h"
#include "trim/margin_rule.h"
#include "trim/tests/test_pictures.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

const PixelLayout kLayouts[] = {
    {Channels::kGrey, 1},      {Channels::kGrey, 2},      {Channels::kGrey, 4},
    {Channels::kGrey, 8},      {Channels::kGrey, 16},     {Channels::kGreyAlpha, 8},
    {Channels::kGreyAlpha, 16}, {Channels::kBgr, 8},      {Channels::kBgr, 16},
    {Channels::kBgra, 8},      {Channels::kBgra, 16},     {Channels::kPalette, 1},
    {Channels::kPalette, 2},   {Channels::kPalette, 4},   {Channels::kPalette, 8},
};

const char* Name(PixelLayout layout) {
  switch (layout.channels) {
    case Channels::kGrey: return "grey";
    case Channels::kGreyAlpha: return "grey+alpha";
    case Channels::kBgr: return "bgr";
    case Channels::kBgra: return "bgra";
    case Channels::kPalette: return "palette";
  }
  return "?";
}

class Pictures {
 public:
  explicit Pictures(unsigned seed) : random_(seed) {}

  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // A picture of the layout whose margin lies near the rule's edges: most
  // pixels one of two margin-like values, a few others anywhere.
  Bitmap Make(PixelLayout layout, const MarginRule& rule, int32_t w, int32_t h) {
    layout_ = layout;
    rule_ = rule;
    Bitmap b = Bitmap::Create(w, h, layout);
    if (layout.channels == Channels::kPalette) b.SetPalette(MakePalette());
    const std::vector<unsigned> margin[2] = {Samples(true), Samples(true)};
    if ((layout.channels == Channels::kGrey || layout.channels == Channels::kBgr) && Pick(3) == 0) {
      b.SetKey(MakeKey(margin[Pick(2)]));
    }
    const int specks = Pick(4);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = b.Row(y);
      // Bits and bytes past the pixels hold noise that must never count.
      for (size_t i = 0; i < b.stride(); ++i) row[i] = static_cast<uint8_t>(random_());
      for (int32_t x = 0; x < w; ++x) {
        const bool speck = Pick(w * h) < specks;
        test::PutSamples(b, x, y, speck ? Samples(false) : margin[Pick(8) == 0]);
      }
    }
    return b;
  }

 private:
  // An 8-bit sample at or just past the tolerance around `centre` (just
  // within it for margin), or anything.
  uint8_t Near(uint8_t centre, bool margin) {
    const int t = rule_.tolerance;
    const int offsets[] = {0, t, -t, t + 1, -(t + 1), Pick(512) - 256};
    return static_cast<uint8_t>(std::clamp(centre + offsets[Pick(margin ? 3 : 6)], 0, 255));
  }
  uint8_t Alpha(bool margin) {
    const uint8_t t = rule_.tolerance;
    const bool transparent = rule_.kind == MarginRule::Kind::kTransparent;
    const uint8_t margin_alphas[] = {255, 255, 0, transparent ? t : uint8_t{255}};
    const uint8_t others[] = {255, 1, 254, static_cast<uint8_t>(t + 1), 128,
                              static_cast<uint8_t>(random_())};
    return margin ? margin_alphas[Pick(4)] : others[Pick(6)];
  }
  // An 8-bit sample as one of the layout's depth: 16 bits with any low
  // byte, fewer bits the nearest level.
  unsigned AtDepth(uint8_t sample) {
    const int depth = layout_.depth;
    if (depth == 16) return (unsigned{sample} << 8) | (random_() & 0xFF);
    if (depth == 8) return sample;
    const unsigned top = (1u << depth) - 1;
    return (sample * top + 127) / 255;
  }
  std::vector<unsigned> Samples(bool margin) {
    const Colour bg = rule_.background;
    const uint8_t blue = Near(BlueOf(bg), margin), green = Near(GreenOf(bg), margin),
                  red = Near(RedOf(bg), margin);
    switch (layout_.channels) {
      case Channels::kGrey:
        // Few levels: a speck is any of them, which rounding would hide.
        if (layout_.IsPacked() && !margin) return {static_cast<unsigned>(Pick(1 << layout_.depth))};
        return {AtDepth(green)};
      case Channels::kGreyAlpha: return {AtDepth(green), AtDepth(Alpha(margin))};
      case Channels::kBgr: return {AtDepth(blue), AtDepth(green), AtDepth(red)};
      case Channels::kBgra:
        return {AtDepth(blue), AtDepth(green), AtDepth(red), AtDepth(Alpha(margin))};
      case Channels::kPalette: {
        // Entries 0 and 1 are margin-like (only 0 of 1 bit); a speck may be
        // any index, one past the palette included.
        const int count = 1 << layout_.depth;
        return {static_cast<unsigned>(margin ? Pick(count == 2 ? 1 : 2) : Pick(count))};
      }
    }
    return {};
  }
  std::vector<Rgba> MakePalette() {
    const unsigned count = 1u << layout_.depth;
    const unsigned size = Pick(3) == 0 ? 1 + random_() % count : count;
    std::vector<Rgba> palette;
    for (unsigned i = 0; i < size; ++i) {
      const Colour bg = rule_.background;
      const bool margin = i < (count == 2 ? 1u : 2u);
      palette.push_back(MakeRgba(Near(RedOf(bg), margin), Near(GreenOf(bg), margin),
                                 Near(BlueOf(bg), margin), Alpha(margin)));
    }
    return palette;
  }
  ColourKey MakeKey(const std::vector<unsigned>& samples) {
    if (layout_.channels == Channels::kGrey) {
      const unsigned v = samples[0];
      // Now and then a key whose samples differ, which no grey matches.
      const unsigned other = Pick(6) == 0 ? v ^ 1 : v;
      return {static_cast<uint16_t>(v), static_cast<uint16_t>(other), static_cast<uint16_t>(v)};
    }
    return {static_cast<uint16_t>(samples[2]), static_cast<uint16_t>(samples[1]),
            static_cast<uint16_t>(samples[0])};
  }

  std::mt19937 random_;
  PixelLayout layout_;
  MarginRule rule_;
};

std::optional<Rect> ExpandedBox(const BitmapView& view, const MarginRule& rule) {
  Bitmap expanded = Bitmap::Create(view.width, view.height, kBgra8);
  for (int32_t y = 0; y < view.height; ++y) ExpandRow(view, y, expanded.Row(y));
  return FindTrimBox(expanded.View(), rule);
}

TEST(LayoutBoxTest, EveryLayoutFindsTheBoxOfItsPixelsExpanded) {
  Pictures pictures(26);
  const Colour backgrounds[] = {kWhite, kWhite, 0xE6E6E6, 0x10E680, 0x000000};
  for (const PixelLayout layout : kLayouts) {
    int trimmed = 0, parts = 0;
    for (int round = 0; round < 400; ++round) {
      const int tolerances[] = {0, 0, 1 + pictures.Pick(60), 254, 255};
      const MarginRule rule{
          pictures.Pick(4) == 0 ? MarginRule::Kind::kTransparent : MarginRule::Kind::kColour,
          backgrounds[pictures.Pick(5)], static_cast<uint8_t>(tolerances[pictures.Pick(5)])};
      const int32_t w = 1 + pictures.Pick(round % 4 == 0 ? 700 : 70), h = 1 + pictures.Pick(6);
      const Bitmap b = pictures.Make(layout, rule, w, h);
      const std::optional<Rect> box = FindTrimBox(b.View(), rule);
      const auto where = [&] {
        return testing::Message() << Name(layout) << " " << int{layout.depth} << " round " << round
                                  << ", " << w << "x" << h << ", tolerance "
                                  << int{rule.tolerance};
      };
      ASSERT_EQ(box, ExpandedBox(b.View(), rule)) << where();
      trimmed += box && *box != Rect{0, 0, w, h};

      // A part, which for a packed layout mostly starts inside a byte.
      const int32_t left = pictures.Pick(w), top = pictures.Pick(h);
      const Rect rect{left, top, 1 + pictures.Pick(w - left), 1 + pictures.Pick(h - top)};
      const BitmapView part = b.View().Part(rect);
      parts += part.first_bit != 0;
      ASSERT_EQ(FindTrimBox(part, rule), ExpandedBox(part, rule))
          << where() << ", part at " << left << "," << top;

      // The same rows with no bytes between them, in a buffer of just their
      // size: a read past the last pixel is a fault the sanitizers see.
      const size_t row_bytes = RowBytes(static_cast<uint32_t>(w), layout);
      std::vector<uint8_t> packed(row_bytes * static_cast<size_t>(h));
      for (int32_t y = 0; y < h; ++y) std::memcpy(&packed[row_bytes * y], b.Row(y), row_bytes);
      BitmapView tight = b.View();
      tight.pixels = packed.data();
      tight.stride = row_bytes;
      ASSERT_EQ(FindTrimBox(tight, rule), box) << where() << ", packed";
    }
    // The pictures test the edges, not only whole boxes.
    EXPECT_GT(trimmed, 40) << Name(layout) << " " << int{layout.depth};
    if (layout.IsPacked()) {
      EXPECT_GT(parts, 100);
    }
  }
}

// A 1-bit page wider than a word of pixels, its mark beside word and byte
// edges, read from both sides, with the other level as margin too.
TEST(LayoutBoxTest, OneBitMarksAtWordAndByteEdges) {
  const PixelLayout one_bit{Channels::kGrey, 1};
  for (const int32_t x : {0, 7, 8, 63, 64, 65, 127, 128, 190, 191}) {
    Bitmap b = Bitmap::Create(192, 3, one_bit);
    for (int32_t y = 0; y < 3; ++y) std::memset(b.Row(y), 0xFF, b.stride());
    b.Row(1)[x / 8] = static_cast<uint8_t>(~(0x80 >> (x % 8)));  // a black pixel
    EXPECT_EQ(FindTrimBox(b.View()), (Rect{x, 1, 1, 1})) << x;
    EXPECT_EQ(FindTrimBox(b.View(), {MarginRule::Kind::kColour, 0, 0}), (Rect{0, 0, 192, 3}));
  }
}

}  // namespace
}  // namespace wt

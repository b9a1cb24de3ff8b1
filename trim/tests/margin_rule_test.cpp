// The box search by each margin rule: tolerance edges per channel, another
// background, alpha composited over it, the transparent rule, and the block
// test the scans use set against a plain per-pixel search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "core/compositing.h"
#include "trim/margin_rule.h"
#include "trim/tests/test_pictures.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

using test::Filled;
using test::kBlack;
using test::Put;

constexpr MarginRule Colour(wt::Colour background, uint8_t tolerance) {
  return {MarginRule::Kind::kColour, background, tolerance};
}
constexpr MarginRule Transparent(uint8_t tolerance) {
  return {MarginRule::Kind::kTransparent, kWhite, tolerance};
}

const PixelLayout kFormats[] = {kBgr8, kBgra8};

// The colour furthest from `c`: content by any rule but a tolerance of 128
// or more.
wt::Colour Far(wt::Colour c) {
  auto far = [](uint8_t s) { return static_cast<uint8_t>(s < 128 ? 255 : 0); };
  return MakeColour(far(RedOf(c)), far(GreenOf(c)), far(BlueOf(c)));
}

// A 37 × 5 picture of the background with one far pixel at (20, 2) and a
// probe pixel elsewhere: the box holds the probe unless it is margin. 37
// columns hold two whole blocks of 16 and a tail; the probe is put at block
// starts and ends, in the tail, and beside the black pixel.
struct Probe {
  int32_t x, y;
};
const Probe kProbes[] = {{0, 0}, {15, 4}, {16, 2}, {36, 1}, {21, 2}, {20, 0}};

bool ProbeIsMargin(PixelLayout format, const MarginRule& rule, wt::Colour background,
                   const Probe& probe, wt::Colour colour, uint8_t alpha) {
  Bitmap b = Filled(37, 5, format, background);
  Put(b, 20, 2, Far(background));
  Put(b, probe.x, probe.y, colour, alpha);
  const std::optional<Rect> box = FindTrimBox(b.View(), rule);
  EXPECT_TRUE(box.has_value());
  if (!box) return false;
  if (*box == (Rect{20, 2, 1, 1})) return true;
  const Rect with_probe{std::min(20, probe.x), std::min(2, probe.y), std::abs(20 - probe.x) + 1,
                        std::abs(2 - probe.y) + 1};
  EXPECT_EQ(*box, with_probe);
  return false;
}

// One channel `difference` away from the background's, the others equal.
wt::Colour Shifted(wt::Colour c, int channel, int difference) {
  const int shift = 8 * channel;
  const int sample = static_cast<int>((c >> shift) & 0xFF) + difference;
  return (c & ~(wt::Colour{0xFF} << shift)) | (static_cast<wt::Colour>(sample) << shift);
}

TEST(MarginRuleTest, ToleranceEdgesOnEachChannelAlone) {
  struct Case {
    wt::Colour background;
    int sign;  // the probe above (+1) or below (-1) the background
    uint8_t tolerance;
  };
  const Case cases[] = {{kWhite, -1, 1},    {kWhite, -1, 16},   {kWhite, -1, 254},
                        {0x808080, 1, 16},  {0x808080, -1, 16}, {0x70809A, 1, 100},
                        {0x70809A, -1, 100},
                        {0xE6E6E6, -1, 10}, {kBlack, 1, 3}};
  for (PixelLayout format : kFormats) {
    for (const Case& c : cases) {
      for (int channel = 0; channel < 3; ++channel) {
        for (int off : {-1, 0, 1}) {
          const int difference = c.tolerance + off;
          const wt::Colour probe = Shifted(c.background, channel, c.sign * difference);
          for (const Probe& at : kProbes) {
            EXPECT_EQ(ProbeIsMargin(format, Colour(c.background, c.tolerance), c.background, at,
                                    probe, 255),
                      difference <= c.tolerance)
                << "background " << std::hex << c.background << std::dec << " tolerance "
                << int{c.tolerance} << " channel " << channel << " difference " << difference
                << " at " << at.x << "," << at.y
                << (format == kBgra8 ? " bgra" : " bgr");
          }
        }
      }
    }
  }
}

TEST(MarginRuleTest, AnotherBackgroundMakesWhiteContent) {
  for (PixelLayout format : kFormats) {
    Bitmap b = Filled(40, 6, format, 0xE6E6E6);
    Put(b, 3, 1, kWhite);
    Put(b, 30, 4, kWhite);
    EXPECT_EQ(FindTrimBox(b.View(), Colour(0xE6E6E6, 0)), (Rect{3, 1, 28, 4}));
    EXPECT_EQ(FindTrimBox(b.View()), (Rect{0, 0, 40, 6}));  // white: the grey is content
    EXPECT_EQ(FindTrimBox(b.View(), Colour(0xE6E6E6, 24)), (Rect{3, 1, 28, 4}));
    EXPECT_EQ(FindTrimBox(b.View(), Colour(0xE6E6E6, 25)), std::nullopt);  // 0xFF − 0xE6
  }
}

// A pixel with alpha shows over the background it is compared with:
// CompositeSample(s, a, b) = (s·a + b·(255 − a) + 127) / 255.
TEST(MarginRuleTest, AlphaAtTheBoxEdgeIsCompositedOverTheBackground) {
  struct Case {
    wt::Colour colour;
    uint8_t alpha;
    wt::Colour background;
    uint8_t tolerance;
    bool margin;
  };
  const Case cases[] = {
      {kBlack, 0, kWhite, 0, true},        // shows as the background
      {0x0000FF, 0, kWhite, 0, true},      // the colour hidden under alpha 0 does not count
      {kBlack, 1, kWhite, 0, false},       // shows as 254
      {kBlack, 1, kWhite, 1, true},
      {kBlack, 254, kWhite, 0, false},     // shows as 1
      {kBlack, 255, kWhite, 0, false},
      {kWhite, 1, kWhite, 0, true},
      {kWhite, 254, kWhite, 0, true},
      {kWhite, 0, kBlack, 0, true},
      {kWhite, 1, kBlack, 0, false},       // shows as 1
      {kWhite, 1, kBlack, 1, true},
      {kWhite, 254, kBlack, 0, false},     // shows as 254
      {kWhite, 254, kBlack, 253, false},
      {kWhite, 254, kBlack, 254, true},
      {kWhite, 255, kBlack, 254, false},
      {0x2040FF, 128, 0x808080, 0, false}, // shows as 0xC0 0x60 0x50
      {0x2040FF, 128, 0x808080, 63, false},
      {0x2040FF, 128, 0x808080, 64, true},
  };
  for (const Case& c : cases) {
    for (const Probe& at : kProbes) {
      EXPECT_EQ(ProbeIsMargin(kBgra8, Colour(c.background, c.tolerance),
                              c.background, at, c.colour, c.alpha),
                c.margin)
          << std::hex << c.colour << " alpha " << std::dec << int{c.alpha} << " over " << std::hex
          << c.background << std::dec << " tolerance " << int{c.tolerance} << " at " << at.x << ","
          << at.y;
    }
  }
}

TEST(MarginRuleTest, TransparentRuleKeepsWhiteTextOnATransparentPicture) {
  Bitmap b = Filled(50, 7, kBgra8, kWhite, 0);
  Put(b, 5, 2, kWhite);
  Put(b, 33, 5, kWhite);
  Put(b, 40, 6, kBlack, 3);  // as good as transparent within 3
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(0)), (Rect{5, 2, 36, 5}));
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(2)), (Rect{5, 2, 36, 5}));
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(3)), (Rect{5, 2, 29, 4}));
  // Over white, white text is margin: the colour rule finds only the black.
  EXPECT_EQ(FindTrimBox(b.View()), (Rect{40, 6, 1, 1}));
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(255)), std::nullopt);
}

TEST(MarginRuleTest, PicturesWithoutAlphaAreOpaque) {
  const Bitmap b = Filled(20, 3, kBgr8, kWhite);
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(254)), (Rect{0, 0, 20, 3}));
  EXPECT_EQ(FindTrimBox(b.View(), Transparent(255)), std::nullopt);
  EXPECT_EQ(FindTrimBox(b.View(), Colour(kBlack, 255)), std::nullopt);
}

// Every rule against the obvious search: each pixel tested alone as the rule
// says, on pictures of pixels near the rule's edges, wide enough for blocks
// and for the column scans' strips.
std::optional<Rect> ObviousBox(const BitmapView& v, const MarginRule& rule) {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int32_t y = 0; y < v.height; ++y) {
    for (int32_t x = 0; x < v.width; ++x) {
      const uint8_t* p =
          v.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(v.bytes_per_pixel());
      const uint8_t alpha = v.layout == kBgra8 ? p[3] : 255;
      bool margin;
      if (rule.kind == MarginRule::Kind::kTransparent) {
        margin = alpha <= rule.tolerance;
      } else {
        const uint8_t bgra[4] = {p[0], p[1], p[2], alpha};
        const wt::Colour shown = CompositeOver(bgra, rule.background);
        margin = std::abs(RedOf(shown) - RedOf(rule.background)) <= rule.tolerance &&
                 std::abs(GreenOf(shown) - GreenOf(rule.background)) <= rule.tolerance &&
                 std::abs(BlueOf(shown) - BlueOf(rule.background)) <= rule.tolerance;
      }
      if (!margin) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return std::nullopt;
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

TEST(MarginRuleTest, EveryRuleAgreesWithThePixelByPixelSearch) {
  std::mt19937 random(18);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int trimmed = 0;  // rounds where the box is neither empty nor the whole picture
  const MarginRule rules[] = {Colour(kWhite, 0),    Colour(kWhite, 16), Colour(0xE6E6E6, 0),
                              Colour(0x10E680, 12), Colour(kBlack, 1),  Transparent(0),
                              Transparent(40)};
  for (int round = 0; round < 300; ++round) {
    const MarginRule& rule = rules[round % std::size(rules)];
    const PixelLayout format = kFormats[pick(2)];
    const int32_t w = 1 + pick(round % 3 == 0 ? 300 : 70), h = 1 + pick(6);
    // Mostly margin at its edges (samples the tolerance away, alpha 0 or at
    // the transparent rule's limit); a few pixels past an edge by one or
    // with any alpha, so that the box ends somewhere inside.
    const bool transparent = rule.kind == MarginRule::Kind::kTransparent;
    const uint8_t t = rule.tolerance;
    const uint8_t margin_alphas[] = {255, 255, 0, transparent ? t : uint8_t{255}};
    const uint8_t other_alphas[] = {255, 1, 254, static_cast<uint8_t>(t + 1), 128};
    Bitmap b = Bitmap::Create(w, h, format);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const bool other = pick(w * h) < 2;
        uint8_t bgra[4];
        for (int i = 0; i < 3; ++i) {
          const int centre = static_cast<int>((rule.background >> (16 - 8 * i)) & 0xFF);
          const int near[] = {0, t, -t, t + 1, -(t + 1)};
          bgra[i] = static_cast<uint8_t>(std::clamp(centre + near[pick(other ? 5 : 3)], 0, 255));
        }
        bgra[3] = other ? other_alphas[pick(5)] : margin_alphas[pick(4)];
        if (transparent && !other) bgra[pick(3)] = static_cast<uint8_t>(pick(256));
        Put(b, x, y, MakeColour(bgra[2], bgra[1], bgra[0]), bgra[3]);
      }
    }
    const std::optional<Rect> box = FindTrimBox(b.View(), rule);
    EXPECT_EQ(box, ObviousBox(b.View(), rule)) << "round " << round << ", " << w << "x" << h;
    trimmed += box && *box != Rect{0, 0, w, h};
    // The same rows packed with no bytes between them, in a buffer of just
    // their size: a read past the last pixel is a fault the sanitizers see.
    const size_t row_bytes = static_cast<size_t>(w) * static_cast<size_t>(BytesPerPixel(format));
    std::vector<uint8_t> packed(row_bytes * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) std::memcpy(&packed[row_bytes * y], b.Row(y), row_bytes);
    EXPECT_EQ(FindTrimBox(ViewOfRows(packed.data(), w, h, row_bytes, format), rule), box)
        << "round " << round << ", packed";
  }
  EXPECT_GT(trimmed, 100);  // the pictures test the edges, not only whole boxes
}

}  // namespace
}  // namespace wt

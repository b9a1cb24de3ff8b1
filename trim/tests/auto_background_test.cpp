#include "trim/auto_background.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "trim/tests/test_pictures.h"

namespace wt {
namespace {

using test::kBlack;
using test::Put;

struct Corner {
  Colour colour;
  uint8_t alpha = 255;
};

constexpr MarginRule ColourRule(Colour c, uint8_t tolerance) {
  return {MarginRule::Kind::kColour, c, tolerance};
}
constexpr MarginRule TransparentRule(uint8_t tolerance) {
  return {MarginRule::Kind::kTransparent, kWhite, tolerance};
}

// A 9 × 6 picture of mid grey (which no corner is) with the four corners
// given: top-left, top-right, bottom-left, bottom-right.
Bitmap WithCorners(const Corner (&c)[4], PixelLayout format) {
  Bitmap b = test::Filled(9, 6, format, 0x808080);
  Put(b, 0, 0, c[0].colour, c[0].alpha);
  Put(b, 8, 0, c[1].colour, c[1].alpha);
  Put(b, 0, 5, c[2].colour, c[2].alpha);
  Put(b, 8, 5, c[3].colour, c[3].alpha);
  return b;
}

struct CornersCase {
  const char* what;
  Corner corners[4];
  uint8_t tolerance;
  MarginRule expected;
};

TEST(AutoBackgroundTest, TheColourMostCornersShare) {
  constexpr Colour kRed = 0x0000FF, kBlue = 0xFF0000, kGrey = 0xE6E6E6;
  const CornersCase cases[] = {
      {"all four", {{kGrey}, {kGrey}, {kGrey}, {kGrey}}, 0, ColourRule(kGrey, 0)},
      {"3-1, top-left the odd one", {{kBlack}, {kGrey}, {kGrey}, {kGrey}}, 0, ColourRule(kGrey, 0)},
      {"3-1 by the tolerance", {{0xF0F0F0}, {0xF4F4F4}, {kWhite}, {kBlack}}, 15,
       ColourRule(0xF0F0F0, 15)},
      {"2-2 across, top-left first", {{kRed}, {kRed}, {kBlue}, {kBlue}}, 0, ColourRule(kRed, 0)},
      {"2-2 diagonal, top-left first", {{kBlue}, {kRed}, {kRed}, {kBlue}}, 0, ColourRule(kBlue, 0)},
      {"all different: top-left", {{kRed}, {kBlue}, {kBlack}, {kWhite}}, 0, ColourRule(kRed, 0)},
      // f8 is within 8 of every other corner; f0 and ff are 15 apart.
      {"the middle colour reaches the most", {{0xF0F0F0}, {0xF8F8F8}, {kWhite}, {0xF0F0F0}}, 8,
       ColourRule(0xF8F8F8, 8)},
      {"within the tolerance, not beyond", {{0xF0F0F0}, {0xF8F8F8}, {kWhite}, {0xF0F0F0}}, 7,
       ColourRule(0xF0F0F0, 7)},
      {"one channel past the tolerance", {{0xF0F0F0}, {0xF0F0F0}, {0xF0F0E0}, {0xF0F0E0}}, 15,
       ColourRule(0xF0F0F0, 15)},
  };
  for (const CornersCase& c : cases) {
    for (PixelLayout format : {kBgr8, kBgra8}) {
      EXPECT_EQ(AutoMarginRule(WithCorners(c.corners, format).View(), c.tolerance), c.expected)
          << c.what;
    }
  }
}

// A corner is transparent when its alpha is at most the tolerance (and not
// 255); transparent corners share no colour, whatever is stored under them.
TEST(AutoBackgroundTest, TransparentCorners) {
  const CornersCase cases[] = {
      {"all transparent, colours hidden under them",
       {{kBlack, 0}, {kWhite, 0}, {0x123456, 0}, {kBlack, 0}}, 0, TransparentRule(0)},
      {"three transparent, one white", {{kWhite}, {kBlack, 0}, {kBlack, 0}, {kBlack, 0}}, 0,
       TransparentRule(0)},
      {"2-2, top-left transparent", {{kBlack, 0}, {kWhite}, {kBlack, 0}, {kWhite}}, 0,
       TransparentRule(0)},
      {"2-2, top-left white", {{kWhite}, {kBlack, 0}, {kBlack, 0}, {kWhite}}, 0,
       ColourRule(kWhite, 0)},
      {"alpha within the tolerance", {{kBlack, 10}, {kBlack, 3}, {kBlack, 10}, {kWhite}}, 10,
       TransparentRule(10)},
      // Alpha 10 past a tolerance of 9: a colour. The stored one, over which
      // the corner shows as itself (over white it would show as 0xF5).
      {"alpha past the tolerance", {{kBlack, 10}, {kBlack, 10}, {kBlack, 10}, {kWhite}}, 9,
       ColourRule(kBlack, 9)},
      {"opaque corners at the tolerance 255", {{kWhite}, {kWhite}, {kBlack}, {kBlack}}, 255,
       ColourRule(kWhite, 255)},
  };
  for (const CornersCase& c : cases) {
    EXPECT_EQ(AutoMarginRule(WithCorners(c.corners, kBgra8).View(), c.tolerance),
              c.expected)
        << c.what;
  }
}

// Corners of any layout count as they show: levels spread over 0..255,
// 16 bits by the high byte, palette entries (missing ones black), keyed
// samples transparent.
TEST(AutoBackgroundTest, CornersOfEveryLayout) {
  struct Case {
    const char* what;
    PixelLayout layout;
    unsigned corners[4];  // each corner's one sample (grey level, palette index)
    std::optional<ColourKey> key;
    MarginRule expected;
  };
  const Case cases[] = {
      {"1-bit, three white", {Channels::kGrey, 1}, {0, 1, 1, 1}, {}, ColourRule(kWhite, 0)},
      {"2-bit, level 2 is 0xAA", {Channels::kGrey, 2}, {2, 2, 3, 0}, {}, ColourRule(0xAAAAAA, 0)},
      {"16-bit by the high byte", {Channels::kGrey, 16}, {0xE601, 0xE6FF, 0, 1}, {},
       ColourRule(0xE6E6E6, 0)},
      {"a keyed grey is transparent", {Channels::kGrey, 8}, {0x80, 0x80, 0x80, 0xFF},
       ColourKey{0x80, 0x80, 0x80}, TransparentRule(0)},
      {"palette: the transparent entry", {Channels::kPalette, 4}, {1, 0, 1, 1}, {},
       TransparentRule(0)},
      {"palette: an index past the entries is black", {Channels::kPalette, 4}, {7, 9, 0, 9}, {},
       ColourRule(kBlack, 0)},
  };
  for (const Case& c : cases) {
    Bitmap b = Bitmap::Create(5, 3, c.layout);
    b.SetPalette({MakeRgba(255, 0, 0, 255), MakeRgba(0, 0, 0, 0)});
    b.SetKey(c.key);
    test::PutSamples(b, 0, 0, {c.corners[0]});
    test::PutSamples(b, 4, 0, {c.corners[1]});
    test::PutSamples(b, 0, 2, {c.corners[2]});
    test::PutSamples(b, 4, 2, {c.corners[3]});
    EXPECT_EQ(AutoMarginRule(b.View(), 0), c.expected) << c.what;
  }
}

TEST(AutoBackgroundTest, TinyAndEmptyPictures) {
  Bitmap one = test::Filled(1, 1, kBgra8, 0x203040);
  EXPECT_EQ(AutoMarginRule(one.View(), 4), ColourRule(0x203040, 4));
  Put(one, 0, 0, kBlack, 0);
  EXPECT_EQ(AutoMarginRule(one.View(), 0), TransparentRule(0));

  Bitmap row = test::Filled(2, 1, kBgr8, kBlack);  // 2-2: left over right
  Put(row, 1, 0, kWhite);
  EXPECT_EQ(AutoMarginRule(row.View(), 0), ColourRule(kBlack, 0));

  EXPECT_EQ(AutoMarginRule(BitmapView{}, 7), ColourRule(kWhite, 7));
}

}  // namespace
}  // namespace wt

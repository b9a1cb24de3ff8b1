#include "trim/near_white_hint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "trim/tests/test_pictures.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

using test::Put;

Colour Grey(uint8_t distance_from_white) {
  const uint8_t v = static_cast<uint8_t>(255 - distance_from_white);
  return MakeColour(v, v, v);
}

// A 30 × 20 white picture with black content inside, each side's outer pixels
// (corners excluded) at the given distance from white, as near-white noise:
// the distance itself at one pixel, less at the others.
struct Sides {
  uint8_t top, bottom, left, right;
};
Bitmap Bordered(const Sides& s, PixelLayout format = kBgr8) {
  constexpr int32_t w = 30, h = 20;
  Bitmap b = test::Filled(w, h, format, kWhite);
  for (int32_t y = 5; y < 15; ++y) Put(b, 12, y, test::kBlack);
  auto noise = [](uint8_t d, int32_t i) {
    return static_cast<uint8_t>(i == 7 ? d : d * (i % 3) / 3);
  };
  for (int32_t x = 1; x < w - 1; ++x) {
    Put(b, x, 0, Grey(noise(s.top, x)));
    Put(b, x, h - 1, Grey(noise(s.bottom, x)));
  }
  for (int32_t y = 1; y < h - 1; ++y) {
    Put(b, 0, y, Grey(noise(s.left, y)));
    Put(b, w - 1, y, Grey(noise(s.right, y)));
  }
  return b;
}

TEST(NearWhiteHintTest, TheToleranceThatTrimsTheNearestSide) {
  struct Case {
    const char* what;
    Sides sides;
    std::optional<uint8_t> expected;
  };
  const Case cases[] = {
      {"one side noisy at 20", {20, 9, 12, 11}, 9},
      {"all at 20", {20, 20, 20, 20}, 20},
      {"at the limit", {32, 32, 32, 32}, 32},
      {"one side past the limit", {33, 5, 5, 5}, std::nullopt},
      {"a white side: the exact rule trims it", {0, 5, 5, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Bitmap b = Bordered(c.sides);
    const std::optional<uint8_t> hint = NearWhiteTolerance(b.View());
    EXPECT_EQ(hint, c.expected) << c.what;
    if (!hint) continue;
    // The hint is the smallest tolerance that trims: one less trims nothing.
    const Rect whole{0, 0, b.width(), b.height()};
    EXPECT_NE(FindTrimBox(b.View(), {MarginRule::Kind::kColour, kWhite, *hint}), whole) << c.what;
    EXPECT_EQ(FindTrimBox(b.View(), {MarginRule::Kind::kColour, kWhite, uint8_t(*hint - 1)}), whole)
        << c.what;
  }
}

TEST(NearWhiteHintTest, OnePixelPastTheLimitGivesNone) {
  Bitmap b = Bordered({20, 20, 20, 20});
  Put(b, 29, 11, Grey(33));
  EXPECT_EQ(NearWhiteTolerance(b.View()), std::nullopt);
  Put(b, 29, 11, Grey(32));
  EXPECT_EQ(NearWhiteTolerance(b.View()), 20);
  Put(b, 0, 0, MakeColour(255, 255, 222));  // a corner, blue alone past the limit
  EXPECT_EQ(NearWhiteTolerance(b.View()), std::nullopt);
}

TEST(NearWhiteHintTest, AlphaShowsOverWhite) {
  Bitmap b = Bordered({20, 20, 20, 20}, kBgra8);
  for (int32_t x = 0; x < 30; ++x) Put(b, x, 0, test::kBlack, 0);  // transparent top row
  EXPECT_EQ(NearWhiteTolerance(b.View()), std::nullopt);           // the exact rule trims it
  for (int32_t x = 0; x < 30; ++x) Put(b, x, 0, test::kBlack, 14);  // shows 14 from white
  EXPECT_EQ(NearWhiteTolerance(b.View()), 14);
  Put(b, 3, 0, test::kBlack, 40);
  EXPECT_EQ(NearWhiteTolerance(b.View()), std::nullopt);
}

// Grey layouts give the hint their pixels give as blue, green, red: 8 bits
// as they are, 16 by the high byte whatever the low one.
TEST(NearWhiteHintTest, GreyLayouts) {
  const Bitmap bgr = Bordered({20, 9, 12, 11});
  for (const uint8_t depth : {8, 16}) {
    Bitmap grey = Bitmap::Create(bgr.width(), bgr.height(), {Channels::kGrey, depth});
    for (int32_t y = 0; y < bgr.height(); ++y) {
      for (int32_t x = 0; x < bgr.width(); ++x) {
        const unsigned level = GreenOf(bgr.View().ColourAt(x, y));
        test::PutSamples(grey, x, y, {depth == 8 ? level : level << 8 | ((x * 37) & 0xFF)});
      }
    }
    EXPECT_EQ(NearWhiteTolerance(grey.View()), 9) << int{depth};
  }
}

// When every pixel is an outer one, a tolerance that reaches them all
// leaves nothing: no hint.
TEST(NearWhiteHintTest, TinyPictures) {
  Bitmap one = test::Filled(1, 1, kBgr8, Grey(10));
  EXPECT_EQ(NearWhiteTolerance(one.View()), std::nullopt);
  Bitmap column = test::Filled(1, 4, kBgr8, Grey(10));
  EXPECT_EQ(NearWhiteTolerance(column.View()), std::nullopt);
  Put(column, 0, 2, Grey(25));
  EXPECT_EQ(NearWhiteTolerance(column.View()), 10);  // the top pixel goes, the one at 25 stays
  EXPECT_EQ(NearWhiteTolerance(BitmapView{}), std::nullopt);
}

}  // namespace
}  // namespace wt

/*
 * Tests FindTrimBox by painting black marks on white pictures and comparing the box it finds with
 * a bounding box of the same marks computed by brute force. Cases cover small pictures, wide
 * pictures with marks at and beside the edges of the column strips in both 3- and 4-byte layouts,
 * and random scatterings from a fixed seed. Two further tests check that a pixel one step off
 * white counts as content, and that a black background and a crop both keep the box's coordinates.
 */
#include "trim/trim_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "trim/crop.h"

namespace wt {
namespace {

using Marks = std::vector<std::pair<int32_t, int32_t>>;

// Every byte is set to 0xFF, so all pixels start white and any fourth byte starts at 0xFF.
Bitmap White(int32_t w, int32_t h, PixelLayout format = kBgr8) {
  Bitmap b = Bitmap::Create(w, h, format);
  for (int32_t y = 0; y < h; ++y) std::memset(b.Row(y), 0xFF, b.stride());
  return b;
}

// Only the first three bytes are written, so a BGRA pixel keeps the fourth byte that White gave
// it.
void Put(Bitmap& b, int32_t x, int32_t y, Colour c) {
  uint8_t* p = b.Row(y) + static_cast<size_t>(x) * BytesPerPixel(b.layout());
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

// The box of the marks, found the slow and obvious way.
std::optional<Rect> Expected(const Marks& marks) {
  if (marks.empty()) return std::nullopt;
  // The extreme starting values let the first mark set all four edges. For example, marks (1, 4)
  // and (5, 0) give the box {1, 0, 5, 5}.
  int32_t l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
  for (auto [x, y] : marks) {
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  return Rect{l, t, r - l + 1, b - t + 1};
}

struct Case {
  int32_t w, h;
  Marks marks;
};

void ExpectBoxes(const std::vector<Case>& cases, PixelLayout format) {
  for (const Case& c : cases) {
    Bitmap b = White(c.w, c.h, format);
    for (auto [x, y] : c.marks) Put(b, x, y, 0);
    // With no marks the picture is all margin, so nothing is expected.
    EXPECT_EQ(FindTrimBox(b.View()), Expected(c.marks)) << c.w << "x" << c.h;
  }
}

TEST(TrimBoxTest, BoxesOfSmallPictures) {
  ExpectBoxes({{7, 5, {{3, 2}}},
               {7, 5, {{1, 4}, {5, 0}}},
               {7, 5, {{0, 0}, {6, 4}}},
               {1, 5, {{0, 3}}},
               {6, 1, {{2, 0}, {4, 0}}},
               {1, 1, {{0, 0}}},
               {4, 3, {}}},
              kBgr8);
}

// Column scans read strips of 64, 128, ... 2048 columns, then 2048 at a
// time: strips start at columns 0, 64, 192, 448, 960, 1984, 4032, 6080.
// Marks at and beside those edges, from both sides, on pictures wider than
// the widest strip, and several marks inside one strip on different rows.
TEST(TrimBoxTest, StripEdgesOfWidePictures) {
  std::vector<Case> cases = {
      {200, 9, {{63, 4}}},
      {200, 9, {{64, 4}}},
      {200, 9, {{70, 1}, {66, 5}, {65, 8}, {130, 0}, {129, 3}}},
      {128, 3, {{0, 2}, {127, 0}}},
      {129, 3, {{128, 1}}},
  };
  for (int32_t edge : {1984, 4031, 4032, 4033, 6079, 6080, 6081}) {
    cases.push_back({8200, 3, {{edge, 2}}});
    // The third mark sits as far from the right edge as the edge is from 1984, so strips are also
    // tested from the right side.
    cases.push_back({8200, 3, {{edge, 1}, {edge + 5, 0}, {8199 - (edge - 1984), 2}}});
  }
  cases.push_back({4097, 2, {{4096, 1}}});
  cases.push_back({4097, 2, {{0, 1}}});
  cases.push_back({10000, 2, {{6000, 0}, {5999, 1}, {6100, 0}}});
  ExpectBoxes(cases, kBgr8);
  ExpectBoxes(cases, kBgra8);
}

TEST(TrimBoxTest, RandomScatterings) {
  // A fixed seed keeps the cases the same from run to run.
  std::srand(7);
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) {
    Case c{1 + std::rand() % 5000, 1 + std::rand() % 12, {}};
    for (int n = 1 + std::rand() % 4; n > 0; --n) {
      c.marks.push_back({std::rand() % c.w, std::rand() % c.h});
    }
    cases.push_back(c);
  }
  ExpectBoxes(cases, kBgr8);
}

TEST(TrimBoxTest, NearWhiteIsContentAndTheFourthByteIsNot) {
  Bitmap b = White(3, 3, kBgra8);
  b.Row(0)[3] = 0x55;  // the fourth byte of (0, 0)
  EXPECT_EQ(FindTrimBox(b.View()), std::nullopt);
  // Green at 254 is one step from white, so it is content under the default zero tolerance.
  Put(b, 2, 1, MakeColour(255, 254, 255));
  EXPECT_EQ(FindTrimBox(b.View()), (Rect{2, 1, 1, 1}));
}

TEST(TrimBoxTest, AnotherBackgroundAndTheCropSeeTheBoxInPlace) {
  Bitmap b = Bitmap::Create(5, 4, kBgr8);  // black
  Put(b, 3, 2, MakeColour(9, 8, 7));
  Put(b, 1, 1, MakeColour(0, 0, 1));
  const std::optional<Rect> box = FindTrimBox(b.View(), MarginRule{MarginRule::Kind::kColour, 0, 0});
  // The marks at (1, 1) and (3, 2) bound a box 3 wide and 2 high.
  ASSERT_EQ(box, (Rect{1, 1, 3, 2}));
  const BitmapView cropped = Crop(b.View(), *box);
  // Cropped coordinates start at the box's corner, so (3, 2) is read at (2, 1).
  EXPECT_EQ(cropped.ColourAt(2, 1), MakeColour(9, 8, 7));
  EXPECT_EQ(cropped.ColourAt(0, 0), MakeColour(0, 0, 1));
}

}  // namespace
}  // namespace wt

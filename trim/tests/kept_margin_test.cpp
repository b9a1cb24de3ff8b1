#include "trim/kept_margin.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace wt {
namespace {

TEST(KeptMarginTest, GrowsWithinThePicture) {
  struct Case {
    Rect box;
    int32_t margin, width, height;
    Rect expected;
  };
  const Case cases[] = {
      {{10, 20, 5, 6}, 0, 100, 100, {10, 20, 5, 6}},
      {{10, 20, 5, 6}, 3, 100, 100, {7, 17, 11, 12}},
      {{10, 20, 5, 6}, 10, 100, 100, {0, 10, 25, 26}},     // exactly the left margin there is
      {{10, 20, 5, 6}, 11, 100, 100, {0, 9, 26, 28}},      // one more than the left margin
      {{10, 20, 5, 6}, 50, 40, 30, {0, 0, 40, 30}},        // more than every side has
      {{0, 0, 40, 30}, 5, 40, 30, {0, 0, 40, 30}},         // the whole picture already
      {{39, 29, 1, 1}, 2, 40, 30, {37, 27, 3, 3}},         // at the bottom-right corner
      {{3, 4, 1, 1}, INT32_MAX, 40, 30, {0, 0, 40, 30}},   // no overflow
      {{3, 4, 2, 2}, -5, 40, 30, {3, 4, 2, 2}},            // nothing below the box
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithKeptMargin(c.box, c.margin, c.width, c.height), c.expected)
        << c.box.left << "," << c.box.top << " " << c.box.width << "x" << c.box.height << " +"
        << c.margin;
  }
}

}  // namespace
}  // namespace wt

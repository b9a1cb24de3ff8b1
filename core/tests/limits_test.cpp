/*
 * Tests PictureMemoryNeed's count of bytes per picture and PictureFitsMemory's refusal of empty,
 * out-of-range and over-limit sizes, with worked numbers.
 */
#include "core/limits.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

TEST(LimitsTest, CountsThePixelsAsHeldTwiceAndTwoWideRows) {
  // 5 × 3 at 24 bits: rows of 16 bytes, twice, and two rows of 40 bytes.
  EXPECT_EQ(PictureMemoryNeed(5, 3, 24), 2 * 16u * 3 + 2 * 40u);
  // 8 one-bit pixels fill one byte, padded to 4; the two wide rows take 8 bytes per pixel, 64
  // here.
  EXPECT_EQ(PictureMemoryNeed(8, 1, 1), 2 * 4u + 2 * 64u);
  EXPECT_EQ(PictureMemoryNeed(2, 2, 64), 2 * 16u * 2 + 2 * 16u);
  // A 1-bit A3 page at 1200 dpi fits where its bits fit.
  EXPECT_LT(PictureMemoryNeed(14032, 19843, 1), uint64_t{80} << 20);
  // A depth above 64 bits gives the saturated UINT64_MAX.
  EXPECT_EQ(PictureMemoryNeed(1, 1, 65), UINT64_MAX);
}

TEST(LimitsTest, RefusesHugeOverflowingAndEmptySizes) {
  const Limits limits = DefaultLimits(uint64_t{16} << 30);
  EXPECT_TRUE(PictureFitsMemory(5000, 7000, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(100000, 100000, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(0, 10, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(10, 0, 24, limits));
  // A width of 2^31 is past int32_t and refused.
  EXPECT_FALSE(PictureFitsMemory(uint64_t{1} << 31, 1, 24, limits));
  EXPECT_EQ(PictureMemoryNeed(INT32_MAX, INT32_MAX, 32), UINT64_MAX);
  // The saturated need never fits, even under the largest limit below it.
  EXPECT_FALSE(PictureFitsMemory(INT32_MAX, INT32_MAX, 32, Limits{UINT64_MAX - 1}));
}

TEST(LimitsTest, FollowsTheLimitGiven) {
  const Limits limits{PictureMemoryNeed(100, 100, 24)};
  EXPECT_TRUE(PictureFitsMemory(100, 100, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(100, 101, 24, limits));
  // With no memory given the default is 2^31 bytes; with 8000 it is half, 4000.
  EXPECT_EQ(DefaultLimits(0).pixel_memory, uint64_t{1} << 31);
  EXPECT_EQ(DefaultLimits(8000).pixel_memory, 4000u);
}

}  // namespace
}  // namespace wt

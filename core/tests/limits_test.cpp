#include "core/limits.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

TEST(LimitsTest, CountsSourceCopyAndRowBuffer) {
  // 5 × 3 at 24 bits: 16 × 3 source, 20 × 3 copy, 16 × 4 row buffer.
  EXPECT_EQ(PictureMemoryNeed(5, 3, 24), 16u * 3 + 20u * 3 + 16u * 4);
  EXPECT_EQ(PictureMemoryNeed(8, 1, 1), 4u + 32u + 24u * 2);
}

TEST(LimitsTest, RefusesHugeOverflowingAndEmptySizes) {
  const Limits limits = DefaultLimits(uint64_t{16} << 30);
  EXPECT_TRUE(PictureFitsMemory(5000, 7000, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(100000, 100000, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(0, 10, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(10, 0, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(uint64_t{1} << 31, 1, 24, limits));
  EXPECT_EQ(PictureMemoryNeed(INT32_MAX, INT32_MAX, 32), UINT64_MAX);
  EXPECT_FALSE(PictureFitsMemory(INT32_MAX, INT32_MAX, 32, Limits{UINT64_MAX - 1}));
}

TEST(LimitsTest, FollowsTheLimitGiven) {
  const Limits limits{PictureMemoryNeed(100, 100, 24)};
  EXPECT_TRUE(PictureFitsMemory(100, 100, 24, limits));
  EXPECT_FALSE(PictureFitsMemory(100, 101, 24, limits));
  EXPECT_EQ(DefaultLimits(0).pixel_memory, uint64_t{1} << 31);
  EXPECT_EQ(DefaultLimits(8000).pixel_memory, 4000u);
}

}  // namespace
}  // namespace wt

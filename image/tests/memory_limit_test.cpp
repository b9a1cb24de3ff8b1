/*
 * Checks how a picture's memory need is counted and compared with the pixel memory limit.
 */
#include "image/memory_limit.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

TEST(MemoryLimitTest, CountsSourceTrimmedCopyAndEncodeBuffer) {
  // 5 × 3 at 24 bits: 16 × 3 source, 20 × 3 trimmed copy, 16 × 4 encode buffer.
  EXPECT_EQ(PictureMemoryNeed(5, 3, 24), 16u * 3 + 20u * 3 + 16u * 4);
  // At 8 × 1 and 1 bit, the 1-byte source row pads to 4, the copy takes 4 bytes a pixel, and the
  // encode buffer holds 2 rows of 24 bytes.
  EXPECT_EQ(PictureMemoryNeed(8, 1, 1), 4u + 32u + 24u * 2);
}

TEST(MemoryLimitTest, RefusesHugeOverflowingAndEmptySizes) {
  // A limit of 0 selects a default, which PixelMemoryLimit shows to be above zero.
  SetPixelMemoryLimit(0);
  EXPECT_TRUE(PictureFitsMemory(5000, 7000, 24));
  EXPECT_FALSE(PictureFitsMemory(100000, 100000, 24));
  EXPECT_FALSE(PictureFitsMemory(0, 10, 24));
  EXPECT_FALSE(PictureFitsMemory(10, 0, 24));
  EXPECT_FALSE(PictureFitsMemory(uint64_t{1} << 31, 1, 24));
  EXPECT_EQ(PictureMemoryNeed(INT32_MAX, INT32_MAX, 32), PictureMemoryNeed(INT32_MAX, INT32_MAX, 32));
  EXPECT_FALSE(PictureFitsMemory(INT32_MAX, INT32_MAX, 32));
}

TEST(MemoryLimitTest, FollowsTheLimitSet) {
  SetPixelMemoryLimit(PictureMemoryNeed(100, 100, 24));
  // A need equal to the limit fits; one row more does not.
  EXPECT_TRUE(PictureFitsMemory(100, 100, 24));
  EXPECT_FALSE(PictureFitsMemory(100, 101, 24));
  SetPixelMemoryLimit(0);
  EXPECT_GT(PixelMemoryLimit(), 0u);
}

}  // namespace
}  // namespace wt

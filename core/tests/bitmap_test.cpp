#include "core/bitmap.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

TEST(BitmapTest, RowsArePaddedToFourBytesAndStartBlack) {
  struct Case { int32_t width; PixelFormat format; size_t stride; };
  for (const Case& c : {Case{1, PixelFormat::kBgr24, 4}, Case{5, PixelFormat::kBgr24, 16},
                        Case{4, PixelFormat::kBgr24, 12}, Case{3, PixelFormat::kBgra32, 12}}) {
    const Bitmap bitmap = Bitmap::Create(c.width, 2, c.format);
    ASSERT_FALSE(bitmap.empty());
    EXPECT_EQ(bitmap.stride(), c.stride) << c.width;
    EXPECT_EQ(bitmap.View().ColourAt(c.width - 1, 1), 0u);
  }
  EXPECT_TRUE(Bitmap::Create(0, 5, PixelFormat::kBgr24).empty());
  EXPECT_TRUE(Bitmap::Create(5, -1, PixelFormat::kBgr24).empty());
}

TEST(BitmapTest, APartSeesThePixelsOfItsRectangle) {
  Bitmap bitmap = Bitmap::Create(6, 5, PixelFormat::kBgra32);
  uint8_t* p = bitmap.Row(3) + 4 * 4;
  p[0] = 1; p[1] = 2; p[2] = 3; p[3] = 4;
  const BitmapView part = bitmap.View().Part({2, 1, 3, 3});
  EXPECT_EQ(part.width, 3);
  EXPECT_EQ(part.height, 3);
  EXPECT_EQ(part.ColourAt(2, 2), MakeColour(3, 2, 1));
  EXPECT_EQ(part.ColourAt(0, 0), 0u);
}

}  // namespace
}  // namespace wt

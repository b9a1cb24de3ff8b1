/*
 * Checks the bitmap layer with small bitmaps and exact colour comparisons. It covers stride
 * rounding, refused sizes and depths, pixel reads at every depth, and selecting into memory
 * contexts. It also covers GetPixel bounds, clipped and converting CopyBlit, icon drawing by mask
 * and by alpha, black fills, and conversion to and from bottom-up 24-bit rows. Paint makes each
 * pixel's red and green equal its x and y, so a copied pixel shows where in the source it came
 * from. No state is shared between tests.
 */
#include "image/bitmap_services.h"

#include <gtest/gtest.h>

#include <vector>

namespace wt {
namespace {

std::unique_ptr<Bitmap> Dib24(int32_t w, int32_t h, RowOrder order = RowOrder::kTopDown) {
  return Bitmap::CreateDib(w, h, 24, order);
}

// A bitmap whose pixel (x, y) has red x, green y, blue 7.
void Paint(Bitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      b.SetColourAt(x, y, MakeColour(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7));
}

// A row is padded to a multiple of 4 bytes. So 5 × 24 bits = 120 bits gives 16 bytes, 9 × 1 bit
// gives 4 bytes, and 33 × 1 bit needs a second word, giving 8 bytes.
TEST(BitmapTest, StrideRoundsRowsUpToWholeWords) {
  EXPECT_EQ(DibStride(5, 24), 16u);
  EXPECT_EQ(DibStride(8, 24), 24u);
  EXPECT_EQ(DibStride(1, 24), 4u);
  EXPECT_EQ(DibStride(9, 1), 4u);
  EXPECT_EQ(DibStride(33, 1), 8u);
  EXPECT_EQ(DibStride(3, 4), 4u);
  EXPECT_EQ(DibStride(3, 32), 12u);
}

// A zero or negative side, or an unsupported depth such as 12, makes creation yield null rather
// than a bitmap.
TEST(BitmapTest, RefusesSizesAndDepthsItCannotHold) {
  EXPECT_EQ(Bitmap::CreateDib(0, 5, 24, RowOrder::kTopDown), nullptr);
  EXPECT_EQ(Bitmap::CreateDib(5, -1, 24, RowOrder::kTopDown), nullptr);
  EXPECT_EQ(Bitmap::CreateDib(5, 5, 12, RowOrder::kTopDown), nullptr);
  EXPECT_EQ(Bitmap::CreateDisplayCompatible(0, 0), nullptr);
}

// A new bitmap reads black even at its far corner (4, 6), so it needs no clearing.
TEST(BitmapTest, DescribesItselfAndStartsBlack) {
  auto b = Bitmap::CreateDib(5, 7, 24, RowOrder::kBottomUp);
  ASSERT_NE(b, nullptr);
  const BitmapDescription d = b->Describe();
  EXPECT_EQ(d.width, 5);
  EXPECT_EQ(d.height, 7);
  EXPECT_EQ(d.bits_per_pixel, 24);
  EXPECT_TRUE(IsBitmap(b.get()));
  EXPECT_EQ(b->ColourAt(4, 6), 0u);
  auto c = Bitmap::CreateDisplayCompatible(3, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsDisplayCompatible());
  // The display format doubles as the encode buffer: 24-bit bottom-up rows
  // and one spare row.
  EXPECT_EQ(c->BitsPerPixel(), 24);
  EXPECT_EQ(c->Order(), RowOrder::kBottomUp);
  EXPECT_TRUE(c->HasSpareRow());
}

// In a 2×3 bottom-up bitmap, picture row 0 sits at offset 2 × stride, so setting (0, 0) to
// MakeColour(1, 2, 3) writes 3, 2, 1 there.
TEST(BitmapTest, BottomUpRowsAreStoredLastRowFirst) {
  auto b = Dib24(2, 3, RowOrder::kBottomUp);
  b->SetColourAt(0, 0, MakeColour(1, 2, 3));
  // The top row is the last one in memory; bytes are blue, green, red.
  const uint8_t* top = b->Pixels() + 2 * b->Stride();
  EXPECT_EQ(top[0], 3);
  EXPECT_EQ(top[1], 2);
  EXPECT_EQ(top[2], 1);
}

// At 1, 4 and 8 bits, pixel 8 of a 9-wide row is written and read back without disturbing its
// neighbour (7, 1) or the row below. Those neighbours keep index 0, which is palette[0].
TEST(BitmapTest, ReadsEveryDepthExactly) {
  const std::vector<Colour> palette = {MakeColour(10, 20, 30), MakeColour(200, 100, 50),
                                       MakeColour(1, 2, 3)};
  for (int bits : {1, 4, 8}) {
    auto b = Bitmap::CreateDib(9, 2, bits, RowOrder::kBottomUp, palette);
    ASSERT_NE(b, nullptr) << bits;
    b->SetColourAt(8, 1, palette[1]);
    EXPECT_EQ(b->ColourAt(8, 1), palette[1]) << bits;
    EXPECT_EQ(b->ColourAt(7, 1), palette[0]) << bits;
    EXPECT_EQ(b->ColourAt(8, 0), palette[0]) << bits;
  }
  auto b16 = Bitmap::CreateDib(2, 1, 16, RowOrder::kTopDown);
  // Two little-endian bytes make the 5-5-5 value 0x7FFF. Each channel holds 31 and reads back as
  // 255, giving white.
  b16->Pixels()[0] = 0xFF;  // 0x7FFF: every 5-bit channel full
  b16->Pixels()[1] = 0x7F;
  EXPECT_EQ(b16->ColourAt(0, 0), 0xFFFFFFu & 0x00FFFFFF);
  // With explicit 5-6-5 masks, the low five bits 0x1F are blue alone.
  auto b565 = Bitmap::CreateDib(1, 1, 16, RowOrder::kTopDown, {}, {0xF800, 0x07E0, 0x001F});
  b565->Pixels()[0] = 0x1F;  // blue only
  EXPECT_EQ(b565->ColourAt(0, 0), MakeColour(0, 0, 255));
}

// Index 200 lies past a one-entry palette and reads as black instead of reading beyond the table.
TEST(BitmapTest, MissingPaletteEntriesAreBlack) {
  const std::vector<Colour> palette = {MakeColour(255, 255, 255)};
  auto b = Bitmap::CreateDib(2, 1, 8, RowOrder::kTopDown, palette);
  b->Pixels()[1] = 200;
  EXPECT_EQ(b->ColourAt(0, 0), 0xFFFFFFu);
  EXPECT_EQ(b->ColourAt(1, 0), 0u);
}

// A bitmap can be selected into only one context at a time; once the first context deselects it,
// the second can take it.
TEST(MemoryDCTest, ABitmapIsSelectedIntoOneContextAtATime) {
  auto b = Dib24(2, 2);
  MemoryDC first, second;
  EXPECT_TRUE(first.Select(b.get()));
  EXPECT_FALSE(second.Select(b.get()));
  EXPECT_EQ(b->SelectedIn(), &first);
  first.Deselect();
  EXPECT_TRUE(second.Select(b.get()));
}

// Select refuses both an icon and null, and IsBitmap tells the icon apart from a bitmap.
TEST(MemoryDCTest, IconsCannotBeSelected) {
  auto icon = Icon::Create(Dib24(2, 2), Bitmap::CreateDib(2, 2, 1, RowOrder::kTopDown));
  ASSERT_NE(icon, nullptr);
  MemoryDC dc;
  EXPECT_FALSE(dc.Select(icon.get()));
  EXPECT_FALSE(dc.Select(nullptr));
  EXPECT_FALSE(IsBitmap(icon.get()));
}

// Destroying a selected bitmap clears the context's selection, so GetPixel on that context then
// yields kInvalidColour.
TEST(MemoryDCTest, ABitmapDestroyedWhileSelectedLetsTheContextGo) {
  MemoryDC dc;
  {
    auto b = Dib24(2, 2);
    ASSERT_TRUE(dc.Select(b.get()));
  }
  EXPECT_EQ(dc.Selected(), nullptr);
  EXPECT_EQ(GetPixel(dc, 0, 0), kInvalidColour);
}

// Coordinates just outside the 3×2 bitmap, and the int32 extremes, all yield kInvalidColour
// without wrapping into range. So does a context with nothing selected.
TEST(GetPixelTest, ExactInsideInvalidOutside) {
  auto b = Dib24(3, 2);
  Paint(*b);
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(b.get()));
  EXPECT_EQ(GetPixel(dc, 2, 1), MakeColour(2, 1, 7));
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(GetPixel(dc, x, y), kInvalidColour) << x << "," << y;
  }
  MemoryDC empty;
  EXPECT_EQ(GetPixel(empty, 0, 0), kInvalidColour);
}

// The fourth byte of a 32-bit pixel is ignored, so white reads as 0xFFFFFF whether that byte is 0
// or 0x80.
TEST(GetPixelTest, FourthByteOfA32BitPixelIsNotColour) {
  auto b = Bitmap::CreateDib(1, 1, 32, RowOrder::kTopDown);
  uint8_t* p = b->Pixels();
  p[0] = p[1] = p[2] = 255;
  p[3] = 0;
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(b.get()));
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFu);
  p[3] = 0x80;
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFu);
}

// The blit is placed at (-3, -2), so destination pixel (x, y) receives source pixel (x + 3, y +
// 2), whose Paint colour is MakeColour(x + 3, y + 2, 7). This holds for each pairing of 24 and 32
// bits and of bottom-up and top-down rows.
TEST(CopyBlitTest, ClipsAtANegativeOffsetAndConverts) {
  for (int src_bits : {24, 32}) {
    for (int dest_bits : {24, 32}) {
      auto src = Bitmap::CreateDib(10, 10, src_bits, RowOrder::kBottomUp);
      Paint(*src);
      auto dest = Bitmap::CreateDib(4, 4, dest_bits, RowOrder::kTopDown);
      MemoryDC to, from;
      ASSERT_TRUE(to.Select(dest.get()));
      ASSERT_TRUE(from.Select(src.get()));
      ASSERT_TRUE(CopyBlit(to, -3, -2, 10, 10, from, 0, 0));
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
          EXPECT_EQ(dest->ColourAt(x, y), MakeColour(static_cast<uint8_t>(x + 3),
                                                     static_cast<uint8_t>(y + 2), 7))
              << src_bits << "->" << dest_bits << " at " << x << "," << y;
    }
  }
}

// A 3×3 source placed at (2, 3) on a 4×4 bitmap lands only its top row's first two pixels, at (2,
// 3) and (3, 3). The pixels to the left and above stay black.
TEST(CopyBlitTest, PartlyOutsideAndFarOutside) {
  auto src = Dib24(3, 3);
  Paint(*src);
  auto dest = Dib24(4, 4);
  MemoryDC to, from;
  ASSERT_TRUE(to.Select(dest.get()));
  ASSERT_TRUE(from.Select(src.get()));
  ASSERT_TRUE(CopyBlit(to, 2, 3, 3, 3, from, 0, 0));
  EXPECT_EQ(dest->ColourAt(2, 3), MakeColour(0, 0, 7));
  EXPECT_EQ(dest->ColourAt(3, 3), MakeColour(1, 0, 7));
  EXPECT_EQ(dest->ColourAt(1, 3), 0u);
  EXPECT_EQ(dest->ColourAt(2, 2), 0u);
  // Far outside, near the limits of int32: nothing lands, nothing wraps.
  EXPECT_TRUE(CopyBlit(to, INT32_MAX, INT32_MIN, 3, 3, from, 0, 0));
  EXPECT_TRUE(CopyBlit(to, INT32_MIN, 0, INT32_MAX, 3, from, 0, 0));
  MemoryDC empty;
  EXPECT_FALSE(CopyBlit(empty, 0, 0, 1, 1, from, 0, 0));
}

// A 1-bit paletted source arrives in the display bitmap as its palette colours, not as raw
// indices.
TEST(CopyBlitTest, PalettedSourceBecomesItsColours) {
  const std::vector<Colour> palette = {MakeColour(9, 8, 7), MakeColour(255, 0, 0)};
  auto src = Bitmap::CreateDib(3, 1, 1, RowOrder::kBottomUp, palette);
  src->SetColourAt(1, 0, palette[1]);
  auto dest = Bitmap::CreateDisplayCompatible(3, 1);
  MemoryDC to, from;
  ASSERT_TRUE(to.Select(dest.get()));
  ASSERT_TRUE(from.Select(src.get()));
  ASSERT_TRUE(CopyBlit(to, 0, 0, 3, 1, from, 0, 0));
  EXPECT_EQ(dest->ColourAt(0, 0), palette[0]);
  EXPECT_EQ(dest->ColourAt(1, 0), palette[1]);
}

// A mask pixel set to white makes that pixel transparent, so x = 1 keeps the green fill. x = 2
// lies outside the 2-wide icon and keeps green too.
TEST(DrawIconTest, DrawsThroughItsMask) {
  auto colour = Dib24(2, 1);
  colour->SetColourAt(0, 0, MakeColour(255, 0, 0));
  colour->SetColourAt(1, 0, MakeColour(0, 0, 0));
  const std::vector<Colour> mono = {0, 0xFFFFFF};
  auto mask = Bitmap::CreateDib(2, 1, 1, RowOrder::kTopDown, mono);
  mask->SetColourAt(1, 0, 0xFFFFFF);  // second pixel transparent
  auto icon = Icon::Create(std::move(colour), std::move(mask));
  ASSERT_NE(icon, nullptr);
  auto dest = Dib24(3, 1);
  dest->Fill(0, 0, 3, 1, MakeColour(0, 255, 0));
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(dest.get()));
  ASSERT_TRUE(DrawIcon(dc, 0, 0, *icon));
  EXPECT_EQ(dest->ColourAt(0, 0), MakeColour(255, 0, 0));
  EXPECT_EQ(dest->ColourAt(1, 0), MakeColour(0, 255, 0));
  EXPECT_EQ(dest->ColourAt(2, 0), MakeColour(0, 255, 0));
}

// Bytes 2 and 6 are the red channels of blue-green-red-alpha pixels. Alpha 255 draws red, and
// alpha 0 leaves the white background as it was.
TEST(DrawIconTest, BlendsByAlpha) {
  auto colour = Bitmap::CreateDib(2, 1, 32, RowOrder::kTopDown);
  uint8_t* p = colour->Pixels();
  p[2] = 255; p[3] = 255;   // opaque red
  p[6] = 255; p[7] = 0;     // fully transparent red
  auto icon = Icon::Create(std::move(colour), Bitmap::CreateDib(2, 1, 1, RowOrder::kTopDown));
  ASSERT_TRUE(icon->HasAlpha());
  auto dest = Dib24(2, 1);
  dest->Fill(0, 0, 2, 1, 0xFFFFFF);
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(dest.get()));
  ASSERT_TRUE(DrawIcon(dc, 0, 0, *icon));
  EXPECT_EQ(dest->ColourAt(0, 0), MakeColour(255, 0, 0));
  EXPECT_EQ(dest->ColourAt(1, 0), 0xFFFFFFu);
}

// Clipping -5..2 across and 1..99 down to the 3×3 bitmap blackens columns 0–1 of rows 1–2. Row 0
// and column 2 stay white.
TEST(FillBlackTest, FillsTheClippedRectangle) {
  auto b = Dib24(3, 3);
  b->Fill(0, 0, 3, 3, 0xFFFFFF);
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(b.get()));
  ASSERT_TRUE(FillBlack(dc, -5, 1, 2, 99));
  EXPECT_EQ(b->ColourAt(0, 0), 0xFFFFFFu);
  EXPECT_EQ(b->ColourAt(1, 2), 0u);
  EXPECT_EQ(b->ColourAt(2, 2), 0xFFFFFFu);
}

// A 5-pixel row needs 15 bytes, so the stride is 16. The first buffer row is the picture's bottom
// row: a[3..5] is its pixel 1, palette[0] as 3, 2, 1, and a[16..18] is the top row's pixel 0,
// palette[1] as 6, 5, 4. The paletted and display bitmaps hold the same colours, so they give
// identical rows.
TEST(RowConversionTest, BottomUp24RowsFromAnyBitmap) {
  const std::vector<Colour> palette = {MakeColour(1, 2, 3), MakeColour(4, 5, 6)};
  auto paletted = Bitmap::CreateDib(5, 2, 4, RowOrder::kBottomUp, palette);
  paletted->SetColourAt(0, 0, palette[1]);  // top-left
  auto display = Bitmap::CreateDisplayCompatible(5, 2);
  display->Fill(0, 0, 5, 2, palette[0]);
  display->SetColourAt(0, 0, palette[1]);
  display->SetColourAt(1, 1, palette[0]);
  paletted->SetColourAt(1, 1, palette[0]);
  std::vector<uint8_t> a(16 * 3, 0xEE), b(16 * 3, 0xEE);
  ASSERT_EQ(ReadRowsBottomUp24(*paletted, a.data(), 16, 2), 2);
  ASSERT_EQ(ReadRowsBottomUp24(*display, b.data(), 16, 2), 2);
  // The first row in memory is the picture's last row.
  EXPECT_EQ(a[3], 3); EXPECT_EQ(a[4], 2); EXPECT_EQ(a[5], 1);
  EXPECT_EQ(a[16], 6); EXPECT_EQ(a[17], 5); EXPECT_EQ(a[18], 4);
  EXPECT_EQ(a[15], 0);  // padding is zeroed
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 32, b.begin()));
  EXPECT_EQ(a[32], 0xEE);  // nothing beyond the rows asked for
}

// A stride of 14 is shorter than the 15 bytes a 5-pixel row needs, so nothing is read. A bitmap
// that is selected is refused by both reading and writing.
TEST(RowConversionTest, RefusesASelectedBitmapOrShortStride) {
  auto b = Dib24(5, 1);
  std::vector<uint8_t> rows(16);
  EXPECT_EQ(ReadRowsBottomUp24(*b, rows.data(), 14, 1), 0);
  MemoryDC dc;
  ASSERT_TRUE(dc.Select(b.get()));
  EXPECT_EQ(ReadRowsBottomUp24(*b, rows.data(), 16, 1), 0);
  EXPECT_FALSE(WriteRows(*b, rows.data(), 16, 24, RowOrder::kTopDown));
}

// Each pixel read back matches the blue, green and red bytes found at y × stride + x × bytes in
// the source rows.
TEST(RowConversionTest, WriteRowsThenReadBack) {
  for (int bits : {24, 32}) {
    const int32_t w = 3, h = 2;
    const size_t stride = bits == 32 ? 12 : 12;
    std::vector<uint8_t> rows(stride * h);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
    auto b = Bitmap::CreateDisplayCompatible(w, h);
    ASSERT_TRUE(WriteRows(*b, rows.data(), stride, bits, RowOrder::kTopDown));
    const int bytes = bits / 8;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rows[y * stride + x * bytes];
        EXPECT_EQ(b->ColourAt(x, y), MakeColour(p[2], p[1], p[0]));
      }
  }
}

}  // namespace
}  // namespace wt

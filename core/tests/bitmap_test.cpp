/*
 * Tests how Bitmap sizes its rows and starts them black, how parts map onto the whole, how each
 * layout reads as 8-bit RGBA through PixelAt, and checks that the row helpers ExpandRow, ShownRow
 * and AlignedRow agree with PixelAt and StoreShownBgr pixel by pixel.
 */
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include "core/compositing.h"
#include "core/pixel_rows.h"

namespace wt {
namespace {

TEST(BitmapTest, RowsArePaddedToFourBytesAndStartBlack) {
  struct Case { int32_t width; PixelLayout layout; size_t stride; };
  // Strides as bytes padded up to 4: 1 BGR8 pixel is 3 bytes, giving 4; 5 give 15, giving 16; 33
  // one-bit pixels are 5 bytes, giving 8; 3 four-bit pixels are 2 bytes, giving 4; 3 pixels of
  // 16-bit BGRA are 24 bytes.
  for (const Case& c : {Case{1, kBgr8, 4}, Case{5, kBgr8, 16}, Case{4, kBgr8, 12},
                        Case{3, kBgra8, 12}, Case{33, {Channels::kGrey, 1}, 8},
                        Case{3, {Channels::kPalette, 4}, 4}, Case{3, {Channels::kBgra, 16}, 24},
                        Case{5, {Channels::kGreyAlpha, 16}, 20}}) {
    const Bitmap bitmap = Bitmap::Create(c.width, 2, c.layout);
    ASSERT_FALSE(bitmap.empty());
    EXPECT_EQ(bitmap.stride(), c.stride) << c.width;
    // The last pixel of the last row reads 0, so the whole buffer starts zeroed.
    EXPECT_EQ(bitmap.View().ColourAt(c.width - 1, 1), 0u);
  }
  // Zero or negative sizes and refused depths (a 16-bit palette, 4-bit BGR) give an empty bitmap.
  EXPECT_TRUE(Bitmap::Create(0, 5, kBgr8).empty());
  EXPECT_TRUE(Bitmap::Create(5, -1, kBgr8).empty());
  EXPECT_TRUE(Bitmap::Create(5, 5, {Channels::kPalette, 16}).empty());
  EXPECT_TRUE(Bitmap::Create(5, 5, {Channels::kBgr, 4}).empty());
}

TEST(BitmapTest, APartSeesThePixelsOfItsRectangle) {
  Bitmap bitmap = Bitmap::Create(6, 5, kBgra8);
  // Pixel (4, 3) at 4 bytes each, written in B, G, R, A order.
  uint8_t* p = bitmap.Row(3) + 4 * 4;
  p[0] = 1; p[1] = 2; p[2] = 3; p[3] = 4;
  // The rectangle is left, top, width, height, so the part's (2, 2) is the bitmap's (4, 3).
  const BitmapView part = bitmap.View().Part({2, 1, 3, 3});
  EXPECT_EQ(part.width, 3);
  EXPECT_EQ(part.height, 3);
  EXPECT_EQ(part.ColourAt(2, 2), MakeColour(3, 2, 1));
  EXPECT_EQ(part.PixelAt(2, 2), MakeRgba(3, 2, 1, 4));
  EXPECT_EQ(part.ColourAt(0, 0), 0u);
}

// Each layout's samples as 8 bits: the high byte of 16, fewer bits spread
// over 0..255, palette entries (black past them), the key transparent.
TEST(BitmapTest, EveryLayoutShowsItsPixelsAsEightBitSamples) {
  Bitmap grey2 = Bitmap::Create(5, 1, {Channels::kGrey, 2});
  // Samples are read from the high bits first and scaled by 85: 01 gives 85, 11 gives 255, and the
  // next byte's 10 gives 170.
  grey2.Row(0)[0] = 0b00011011;  // 0, 1, 2, 3
  grey2.Row(0)[1] = 0b10000000;  // 2
  // The key matches sample 1, so pixel 1 gets alpha 0.
  grey2.SetKey(ColourKey{1, 1, 1});
  const BitmapView g = grey2.View();
  EXPECT_EQ(g.PixelAt(0, 0), MakeRgba(0, 0, 0, 255));
  EXPECT_EQ(g.PixelAt(1, 0), MakeRgba(85, 85, 85, 0));
  EXPECT_EQ(g.PixelAt(3, 0), MakeRgba(255, 255, 255, 255));
  EXPECT_EQ(g.PixelAt(4, 0), MakeRgba(170, 170, 170, 255));
  EXPECT_TRUE(g.MayBeTransparent());
  // A part starting inside a byte keeps counting from its own first pixel.
  const BitmapView part = g.Part({3, 0, 2, 1});
  // Pixel 3 of 2-bit samples begins 3 × 2 = 6 bits into the byte.
  EXPECT_EQ(part.first_bit, 6);
  EXPECT_EQ(part.PixelAt(0, 0), MakeRgba(255, 255, 255, 255));
  EXPECT_EQ(part.PixelAt(1, 0), MakeRgba(170, 170, 170, 255));

  Bitmap rgba16 = Bitmap::Create(1, 1, {Channels::kBgra, 16});
  // Each 16-bit sample has its high byte first: blue 0x12, green 0x56, red 0x9A, alpha 0xFF.
  const uint8_t samples[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00};
  std::copy(samples, samples + 8, rgba16.Row(0));
  EXPECT_EQ(rgba16.View().PixelAt(0, 0), MakeRgba(0x9A, 0x56, 0x12, 0xFF));

  Bitmap palette = Bitmap::Create(3, 1, {Channels::kPalette, 4});
  palette.SetPalette({MakeRgba(10, 20, 30, 255), MakeRgba(1, 2, 3, 128)});
  // High nibble first: 0x10 is entry 1 then entry 0; 0x70 names entry 7, past the two given.
  palette.Row(0)[0] = 0x10;
  palette.Row(0)[1] = 0x70;
  const BitmapView pv = palette.View();
  EXPECT_EQ(pv.PixelAt(0, 0), MakeRgba(1, 2, 3, 128));
  EXPECT_EQ(pv.PixelAt(1, 0), MakeRgba(10, 20, 30, 255));
  EXPECT_EQ(pv.PixelAt(2, 0), kMissingEntry);
  EXPECT_TRUE(pv.MayBeTransparent());

  uint8_t bgra[12];
  // ExpandRow writes 4 bytes per pixel as B, G, R, A, so byte 2 is pixel 0's red.
  ExpandRow(pv, 0, bgra);
  EXPECT_EQ(bgra[2], 1);
  EXPECT_EQ(bgra[3], 128);
  EXPECT_EQ(bgra[4 + 2], 10);
  uint8_t bgr[9];
  // ShownRow writes 3 bytes per pixel, compositing over the colour given.
  ShownRow(pv, 0, kWhite, bgr);
  EXPECT_EQ(bgr[0], 129);  // half of 3 and half of 255
  EXPECT_EQ(bgr[3], 30);   // the opaque entry as it is
}

// The rows' fast paths give what PixelAt gives, pixel by pixel, and ShownRow
// what compositing gives.
TEST(BitmapTest, ExpandedAndShownRowsAreThePixelsOfEveryLayout) {
  const PixelLayout layouts[] = {kGrey8, kBgr8, kBgra8, {Channels::kGrey, 1},
                                 {Channels::kGreyAlpha, 16}, {Channels::kPalette, 8}};
  for (const PixelLayout layout : layouts) {
    for (const bool keyed : {false, true}) {
      Bitmap bitmap = Bitmap::Create(7, 1, layout);
      // Every byte of the row, padding included, gets a distinct value, so each layout reads
      // varied pixels.
      for (size_t i = 0; i < bitmap.stride(); ++i) bitmap.Row(0)[i] = static_cast<uint8_t>(i * 37 + 11);
      bitmap.SetPalette({MakeRgba(1, 2, 3, 40), MakeRgba(200, 100, 0, 255)});
      // Keying on the first byte's value makes the key match at least one pixel in some layouts.
      if (keyed) bitmap.SetKey(ColourKey{bitmap.Row(0)[0], bitmap.Row(0)[0], bitmap.Row(0)[0]});
      const BitmapView view = bitmap.View();
      uint8_t bgra[28], bgr[21];
      ExpandRow(view, 0, bgra);
      ShownRow(view, 0, MakeColour(10, 20, 30), bgr);
      for (int32_t x = 0; x < 7; ++x) {
        const Rgba pixel = view.PixelAt(x, 0);
        const uint8_t* got = bgra + 4 * x;
        EXPECT_EQ(MakeRgba(got[2], got[1], got[0], got[3]), pixel) << x;
        const uint8_t want[4] = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), AlphaOf(pixel)};
        uint8_t shown[3];
        StoreShownBgr(want, MakeColour(10, 20, 30), shown);
        EXPECT_EQ(std::vector<uint8_t>(bgr + 3 * x, bgr + 3 * x + 3),
                  std::vector<uint8_t>(shown, shown + 3)) << x;
      }
    }
  }
}

// A packed part that starts inside a byte comes out from bit 0, with no bit
// of the pixels after it and none read past the row.
TEST(BitmapTest, AlignedRowsOfPackedPartsStartOnAByte) {
  // Twenty 1-bit pixels, the last four in the high bits of the third byte.
  Bitmap bits = Bitmap::Create(20, 1, {Channels::kGrey, 1});
  bits.Row(0)[0] = 0b10110011;
  bits.Row(0)[1] = 0b01011100;
  bits.Row(0)[2] = 0b11110000;
  struct Case { Rect part; std::vector<uint8_t> row; };
  // For the part from pixel 3, 9 wide: bits 3 to 7 of 10110011 are 10011 and the next four are
  // 0101, giving 10011010 1 and zeros after.
  for (const Case& c : {Case{{0, 0, 20, 1}, {0b10110011, 0b01011100, 0b11110000}},
                        Case{{3, 0, 9, 1}, {0b10011010, 0b10000000}},
                        Case{{7, 0, 1, 1}, {0b10000000}},
                        Case{{14, 0, 6, 1}, {0b00111100}}}) {
    // Starting from 0xAA shows that bits past the part are written as zero, not left unchanged.
    std::vector<uint8_t> out(c.row.size(), 0xAA);
    AlignedRow(bits.View().Part(c.part), 0, out.data());
    EXPECT_EQ(out, c.row) << c.part.left;
  }
}

}  // namespace
}  // namespace wt

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sink_file.h"
#include "codecs/bmp/bmp_codec.h"
#include "core/byte_source.h"
#include "core/byte_sink.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// The bytes EncodeBmp writes for the view, through a committed file.
std::vector<uint8_t> Encoded(const BitmapView& view, const PictureMetadata& metadata = {}) {
  TempFolder folder;
  const std::string path = folder.Path("out.bmp");
  testing::SinkFile file;
  EXPECT_TRUE(file.Open(path));
  const Status status = EncodeBmp(view, metadata, file);
  EXPECT_TRUE(status.ok()) << status.cause();
  EXPECT_TRUE(file.Commit());
  return ReadFileBytes(path);
}

void SetPixel(Bitmap& bitmap, int32_t x, int32_t y, Colour c) {
  uint8_t* p = bitmap.Row(y) + static_cast<size_t>(x) * bitmap.View().bytes_per_pixel();
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

// A w × h picture, black but for its top-left pixel blue and bottom-left
// red (red when the two are one).
Bitmap Marked(int32_t w, int32_t h, PixelLayout format = kBgr8) {
  Bitmap bitmap = Bitmap::Create(w, h, format);
  SetPixel(bitmap, 0, 0, MakeColour(0, 0, 255));
  SetPixel(bitmap, 0, h - 1, MakeColour(255, 0, 0));
  return bitmap;
}

TEST(BmpWriter, HeadersAreExact) {
  struct Case { int32_t w, h; uint32_t stride, file_size; };
  for (const Case c : {Case{5, 3, 16, 102}, Case{4, 2, 12, 78}, Case{1, 1, 4, 58}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<uint8_t> bytes = Encoded(Marked(c.w, c.h).View());
    ASSERT_EQ(bytes.size(), c.file_size);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Get32(&bytes[2]), c.file_size);
    EXPECT_EQ(Get32(&bytes[6]), 0u);
    EXPECT_EQ(Get32(&bytes[10]), 54u);
    EXPECT_EQ(Get32(&bytes[14]), 40u);
    EXPECT_EQ(Get32(&bytes[18]), static_cast<uint32_t>(c.w));
    EXPECT_EQ(Get32(&bytes[22]), static_cast<uint32_t>(c.h));
    EXPECT_EQ(Get16(&bytes[26]), 1);
    EXPECT_EQ(Get16(&bytes[28]), 24);
    EXPECT_EQ(Get32(&bytes[30]), 0u);
    EXPECT_EQ(Get32(&bytes[34]), c.stride * static_cast<uint32_t>(c.h));
    for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Get32(&bytes[at]), 0u);
    // Bottom row first: its first pixel is pure red, as blue, green, red.
    EXPECT_EQ(bytes[54], 0x00);
    EXPECT_EQ(bytes[55], 0x00);
    EXPECT_EQ(bytes[56], 0xFF);
    // The top row comes last; its first pixel is pure blue.
    EXPECT_EQ(bytes[54 + c.stride * (c.h - 1)], c.h == 1 ? 0x00 : 0xFF);
  }
}

TEST(BmpWriter, EveryKindOfViewOfOnePictureWritesTheSameBytes) {
  // 3 × 2 of distinct colours: as BGR24, as 16-bit samples whose high
  // bytes they are, and as a part of a larger bitmap whose other pixels
  // are white.
  Bitmap bgr = Bitmap::Create(3, 2, kBgr8);
  Bitmap wide = Bitmap::Create(3, 2, {Channels::kBgr, 16});
  Bitmap larger = Bitmap::Create(7, 5, kBgr8);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) SetPixel(larger, x, y, MakeColour(255, 255, 255));
  }
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const Colour c = MakeColour(static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(y + 2),
                                  static_cast<uint8_t>(40 + x * y));
      SetPixel(bgr, x, y, c);
      for (int i = 0; i < 3; ++i) {
        wide.Row(y)[6 * x + 2 * i] = bgr.Row(y)[3 * x + i];
        wide.Row(y)[6 * x + 2 * i + 1] = static_cast<uint8_t>(0x5A + i);
      }
      SetPixel(larger, x + 2, y + 1, c);
    }
  }
  const std::vector<uint8_t> expected = Encoded(bgr.View());
  ASSERT_EQ(expected.size(), 54u + 12 * 2);
  // Rows padded with zeros: 9 bytes of pixels, then 3 zeros.
  for (size_t row = 0; row < 2; ++row) {
    for (size_t at = 9; at < 12; ++at) EXPECT_EQ(expected[54 + 12 * row + at], 0) << row;
  }
  EXPECT_EQ(Encoded(wide.View()), expected);
  EXPECT_EQ(Encoded(larger.View().Part({2, 1, 3, 2})), expected);
}

// Rows of bytes that follow no pattern a fault could hide behind.
void Fill(Bitmap& bitmap, uint32_t seed) {
  const size_t bytes = RowBytes(static_cast<uint32_t>(bitmap.width()), bitmap.layout());
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    for (size_t i = 0; i < bytes; ++i) {
      seed = seed * 1103515245u + 12345u;
      bitmap.Row(y)[i] = static_cast<uint8_t>(seed >> 16);
    }
  }
}

// What a written pixel must read back as: the pixel, or all 0 where it is
// transparent.
Rgba Written(Rgba pixel) { return AlphaOf(pixel) == 0 ? 0 : pixel; }

// Each layout is written at the depth that holds it and reads back as the
// same pixels: palettes (and greys as palettes) at their depth, padded with
// black up to the highest index used; anything transparent as 32 bits.
TEST(BmpWriter, EveryLayoutReadsBackAsTheSamePixels) {
  const std::vector<Rgba> four = {0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF00FF80};
  std::vector<Rgba> with_alpha = four;
  with_alpha[2] = 0x80123456;
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<Rgba> palette;
    std::optional<ColourKey> key;
    int bits;            // written
    PixelLayout back;    // read back
    size_t entries = 0;  // written palette entries
    Rect part = {0, 0, 301, 3};  // the part written
  };
  const PixelLayout palette1{Channels::kPalette, 1}, palette2{Channels::kPalette, 2},
      palette4{Channels::kPalette, 4}, palette8{Channels::kPalette, 8};
  const Case cases[] = {
      {"palette 1", palette1, {four[0], four[3]}, {}, 1, palette1, 2},
      {"palette 2 as 4", palette2, four, {}, 4, palette4, 4},
      {"palette 4, indices past its 4 entries", palette4, four, {}, 4, palette4, 16},
      {"palette 8, indices past its 4 entries", palette8, four, {}, 8, palette8, 256},
      {"part of a 1-bit palette from inside a byte", palette1, {four[0], four[3]}, {}, 1,
       palette1, 2, {3, 1, 290, 2}},
      {"palette with alpha", palette8, with_alpha, {}, 32, kBgra8},
      {"grey 1", {Channels::kGrey, 1}, {}, {}, 1, palette1, 2},
      {"grey 2 as 4", {Channels::kGrey, 2}, {}, {}, 4, palette4, 4},
      {"grey 4", {Channels::kGrey, 4}, {}, {}, 4, palette4, 16},
      {"grey 8", kGrey8, {}, {}, 8, palette8, 256},
      {"grey 16 by its high byte", {Channels::kGrey, 16}, {}, {}, 8, palette8, 256},
      {"grey with a key", kGrey8, {}, ColourKey{7, 7, 7}, 32, kBgra8},
      {"grey and alpha", {Channels::kGreyAlpha, 8}, {}, {}, 32, kBgra8},
      {"BGR 16", {Channels::kBgr, 16}, {}, {}, 24, kBgr8},
      {"BGR with a key", kBgr8, {}, ColourKey{1, 2, 3}, 32, kBgra8},
      {"BGRA 8", kBgra8, {}, {}, 32, kBgra8},
      {"BGRA 16", {Channels::kBgra, 16}, {}, {}, 32, kBgra8},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wide enough for 256 shades and the highest indices; odd-sized rows.
    Bitmap picture = Bitmap::Create(301, 3, c.layout);
    ASSERT_FALSE(picture.empty());
    Fill(picture, seed++);
    // The highest index there is, once: the palette is padded up to it.
    picture.Row(0)[RowBytes(301, c.layout) - 1] = 0xFF;
    picture.SetPalette(c.palette);
    if (c.key) {
      // Some pixels are the key: the first of every row.
      picture.SetKey(c.key);
      for (int32_t y = 0; y < 3; ++y) {
        uint8_t* first = picture.Row(y);
        first[0] = static_cast<uint8_t>(c.key->blue);
        if (c.layout == kBgr8) {
          first[1] = static_cast<uint8_t>(c.key->green);
          first[2] = static_cast<uint8_t>(c.key->red);
        }
      }
    }
    const BitmapView view = picture.View().Part(c.part);
    const std::vector<uint8_t> bytes = Encoded(view);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(Get16(&bytes[28]), c.bits);
    EXPECT_EQ(Get32(&bytes[46]), c.entries);
    const Result<Picture> back = DecodeBmp(MemorySource(bytes), Limits{});
    ASSERT_TRUE(back.ok()) << back.status().cause();
    const BitmapView got = back.value().pixels.View();
    EXPECT_EQ(got.layout, c.back);
    if (c.layout.channels == Channels::kPalette && c.bits <= 8) {
      ASSERT_GE(got.palette.size(), c.palette.size());
      EXPECT_TRUE(std::equal(c.palette.begin(), c.palette.end(), got.palette.begin()));
    }
    int differences = 0;
    ASSERT_EQ(got.width, view.width);
    ASSERT_EQ(got.height, view.height);
    for (int32_t y = 0; y < view.height; ++y) {
      for (int32_t x = 0; x < view.width; ++x) {
        const Rgba want = Written(view.PixelAt(x, y));
        if (got.PixelAt(x, y) != want && differences++ == 0) {
          ADD_FAILURE() << "(" << x << ", " << y << "): 0x" << std::hex << got.PixelAt(x, y)
                        << ", want 0x" << want;
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

// The 32-bit picture's header: a 124-byte one, bit fields with an alpha
// mask and the sRGB colour space; a pixel of alpha 0 hides nothing.
TEST(BmpWriter, AlphaGoesIntoA32BitPictureWithItsMasks) {
  Bitmap bgra = Bitmap::Create(3, 1, kBgra8);
  const uint8_t row[] = {10, 40, 200, 0, 10, 40, 200, 128, 1, 2, 3, 255};
  std::copy(std::begin(row), std::end(row), bgra.Row(0));
  const std::vector<uint8_t> bytes = Encoded(bgra.View());
  ASSERT_EQ(bytes.size(), 14u + 124 + 12);
  EXPECT_EQ(Get32(&bytes[2]), bytes.size());
  EXPECT_EQ(Get32(&bytes[10]), 138u);
  EXPECT_EQ(Get32(&bytes[14]), 124u);
  EXPECT_EQ(Get16(&bytes[28]), 32);
  EXPECT_EQ(Get32(&bytes[30]), 3u);
  EXPECT_EQ(Get32(&bytes[34]), 12u);
  EXPECT_EQ(Get32(&bytes[54]), 0x00FF0000u);
  EXPECT_EQ(Get32(&bytes[58]), 0x0000FF00u);
  EXPECT_EQ(Get32(&bytes[62]), 0x000000FFu);
  EXPECT_EQ(Get32(&bytes[66]), 0xFF000000u);
  EXPECT_EQ(Get32(&bytes[70]), 0x73524742u);  // "sRGB"
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 138, bytes.end()),
            (std::vector<uint8_t>{0, 0, 0, 0, 10, 40, 200, 128, 1, 2, 3, 255}));
}

TEST(BmpWriter, ResolutionGoesIntoThePixelsPerMetre) {
  struct Case {
    Resolution resolution;
    uint32_t x, y;
  };
  using Unit = Resolution::Unit;
  for (const Case& c : {Case{{Unit::kPerMetre, 11811, 5906}, 11811, 5906},
                        Case{{Unit::kPerInch, 300, 300}, 11811, 11811},
                        Case{{Unit::kAspect, 2, 1}, 0, 0},
                        Case{{}, 0, 0}}) {
    PictureMetadata metadata;
    metadata.resolution = c.resolution;
    const std::vector<uint8_t> bytes = Encoded(Marked(2, 2).View(), metadata);
    ASSERT_EQ(bytes.size(), 54u + 16);
    EXPECT_EQ(Get32(&bytes[38]), c.x);
    EXPECT_EQ(Get32(&bytes[42]), c.y);
  }
}

TEST(BmpWriter, WhatItWritesReadsBackTheSame) {
  const Bitmap picture = Marked(5, 3);
  PictureMetadata metadata;
  metadata.resolution = {Resolution::Unit::kPerMetre, 3780, 3780};
  const std::vector<uint8_t> bytes = Encoded(picture.View(), metadata);
  const Result<Picture> back = DecodeBmp(MemorySource(bytes), Limits{});
  ASSERT_TRUE(back.ok()) << back.status().cause();
  EXPECT_EQ(back.value().metadata, metadata);
  const Bitmap& pixels = back.value().pixels;
  ASSERT_EQ(pixels.width(), 5);
  ASSERT_EQ(pixels.height(), 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(pixels.View().ColourAt(x, y), picture.View().ColourAt(x, y)) << x << "," << y;
    }
  }
}

TEST(BmpWriter, RefusesWhatItCannotWrite) {
  TempFolder folder;
  testing::SinkFile file;
  ASSERT_TRUE(file.Open(folder.Path("out.bmp")));
  // Rows of 3 × (2^31 - 1) bytes: beyond the headers' 32-bit sizes. No
  // pixel of the view is read before the size is checked.
  const uint8_t pixel[3] = {};
  const BitmapView huge = ViewOfRows(pixel, 0x7FFFFFFF, 3, 3, kBgr8);
  const Status too_large = EncodeBmp(huge, {}, file);
  EXPECT_EQ(too_large.code(), StatusCode::kTooLarge);
  EXPECT_EQ(too_large.cause().rfind("BMP: ", 0), 0u) << too_large.cause();
  EXPECT_FALSE(EncodeBmp(BitmapView{}, {}, file).ok());
}

}  // namespace
}  // namespace wt

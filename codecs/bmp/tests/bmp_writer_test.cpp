#include <gtest/gtest.h>

#include <cstdint>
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
std::vector<uint8_t> Encoded(const BitmapView& view, const PictureMetadata& metadata = {},
                             Colour background = kWhite) {
  TempFolder folder;
  const std::string path = folder.Path("out.bmp");
  testing::SinkFile file;
  EXPECT_TRUE(file.Open(path));
  const Status status = EncodeBmp(view, metadata, file, background);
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
  // 3 × 2 of distinct colours: as BGR24, as opaque BGRA32, and as a part
  // of a larger bitmap whose other pixels are white.
  Bitmap bgr = Bitmap::Create(3, 2, kBgr8);
  Bitmap bgra = Bitmap::Create(3, 2, kBgra8);
  Bitmap larger = Bitmap::Create(7, 5, kBgr8);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) SetPixel(larger, x, y, MakeColour(255, 255, 255));
  }
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const Colour c = MakeColour(static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(y + 2),
                                  static_cast<uint8_t>(40 + x * y));
      SetPixel(bgr, x, y, c);
      SetPixel(bgra, x, y, c);
      bgra.Row(y)[4 * x + 3] = 0xFF;
      SetPixel(larger, x + 2, y + 1, c);
    }
  }
  const std::vector<uint8_t> expected = Encoded(bgr.View());
  ASSERT_EQ(expected.size(), 54u + 12 * 2);
  // Rows padded with zeros: 9 bytes of pixels, then 3 zeros.
  for (size_t row = 0; row < 2; ++row) {
    for (size_t at = 9; at < 12; ++at) EXPECT_EQ(expected[54 + 12 * row + at], 0) << row;
  }
  EXPECT_EQ(Encoded(bgra.View()), expected);
  EXPECT_EQ(Encoded(larger.View().Part({2, 1, 3, 2})), expected);
}

// Pixels with alpha are stored as they show over the background: the
// colour under alpha 0 never reaches the file.
TEST(BmpWriter, AlphaIsFlattenedOverTheBackground) {
  Bitmap bgra = Bitmap::Create(3, 1, kBgra8);
  const uint8_t alphas[] = {0, 128, 255};
  for (int32_t x = 0; x < 3; ++x) {
    SetPixel(bgra, x, 0, MakeColour(200, 40, 10));
    bgra.Row(0)[4 * x + 3] = alphas[x];
  }
  struct Case {
    Colour background;
    std::vector<uint8_t> row;  // blue, green, red of each pixel, then padding
  };
  const Case cases[] = {
      {kWhite, {255, 255, 255, 132, 147, 227, 10, 40, 200, 0, 0, 0}},
      {MakeColour(0, 100, 50), {50, 100, 0, 30, 70, 100, 10, 40, 200, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Encoded(bgra.View(), {}, c.background);
    ASSERT_EQ(bytes.size(), 54u + 12);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), c.row)
        << std::hex << c.background;
  }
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

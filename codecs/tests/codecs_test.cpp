/*
 * Checks the format layer as a whole: a picture from each writer is decoded again by its first
 * bytes, bytes of no format or a cut file fail with a code and a cause, and extensions name
 * writers in any case. Written runs each writer into a file in a temporary folder and reads its
 * bytes back.
 */
#include "tests/support/sink_file.h"
#include "codecs/codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/byte_sink.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

using Bytes = std::vector<uint8_t>;
const Limits kLimits{uint64_t{1} << 28};

// A 3 × 2 picture with one dark pixel, written in the format.
Bytes Written(Format format) {
  Bitmap bitmap = Bitmap::Create(3, 2, kBgr8);
  // Whole rows, stride padding included, get 0xFF so every pixel starts white.
  for (int32_t y = 0; y < 2; ++y) std::memset(bitmap.Row(y), 0xFF, bitmap.stride());
  // Bytes 3 to 5 of row 1 are pixel (1, 1) in BGR8, read back below as black.
  bitmap.Row(1)[3] = bitmap.Row(1)[4] = bitmap.Row(1)[5] = 0;
  wt::testing::TempFolder folder;
  const std::string path = folder.Path("picture");
  testing::SinkFile file;
  EXPECT_TRUE(file.Open(path));
  EXPECT_TRUE(EncodePicture(format, bitmap.View(), {}, {}, file, {}).ok());
  EXPECT_TRUE(file.Commit());
  return wt::testing::ReadFileBytes(path);
}

TEST(CodecsTest, EveryWrittenFormatIsReadBackByItsFirstBytes) {
  for (Format format : {Format::kBmp, Format::kPng, Format::kJpeg, Format::kIco}) {
    const Bytes file = Written(format);
    Result<Picture> picture = DecodePicture(MemorySource(file), kLimits);
    ASSERT_TRUE(picture.ok()) << picture.status().cause();
    const BitmapView view = picture.value().pixels.View();
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 2);
    // JPEG is lossy, so its colours are not compared exactly.
    if (format != Format::kJpeg) {
      EXPECT_EQ(view.ColourAt(1, 1), 0u);
      EXPECT_EQ(view.ColourAt(0, 0), 0xFFFFFFu);
    }
  }
}

TEST(CodecsTest, UnknownAndBrokenFilesSayWhy) {
  struct Case {
    Bytes bytes;
    StatusCode code;
  };
  Bytes cut_png = Written(Format::kPng);
  // Half a PNG keeps its signature, so it is known as PNG and fails as damaged.
  cut_png.resize(cut_png.size() / 2);
  // A lone 'B' counts as unknown, while 'B', 'M' and 0xFF, 0xD8 are taken as BMP and JPEG starts
  // and fail as damaged.
  const Case cases[] = {
      {{}, StatusCode::kUnknownFormat},
      {{'G', 'I', 'F', '8', '9', 'a'}, StatusCode::kUnknownFormat},
      {{'B'}, StatusCode::kUnknownFormat},
      {{'B', 'M'}, StatusCode::kDamaged},
      {{0xFF, 0xD8}, StatusCode::kDamaged},
      {cut_png, StatusCode::kDamaged},
  };
  for (const Case& c : cases) {
    const Result<Picture> picture = DecodePicture(MemorySource(c.bytes), kLimits);
    ASSERT_FALSE(picture.ok()) << c.bytes.size();
    EXPECT_EQ(picture.status().code(), c.code) << picture.status().cause();
    EXPECT_FALSE(picture.status().cause().empty());
  }
  EXPECT_EQ(DecodePicture(MemorySource(Bytes{'G', 'I', 'F'}), kLimits).status().cause(),
            "not a BMP, ICO, PNG or JPEG file");
}

TEST(CodecsTest, TheExtensionNamesTheWriterInAnyCase) {
  struct Case {
    const char* extension;
    std::optional<Format> format;
  };
  const Case cases[] = {
      {"bmp", Format::kBmp}, {"BMP", Format::kBmp},  {"jpg", Format::kJpeg},
      {"JPEG", Format::kJpeg}, {"Png", Format::kPng}, {"ICO", Format::kIco},
      {"gif", std::nullopt},   {"", std::nullopt},    {"pngx", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputFormatOf(c.extension), c.format) << c.extension;
}

}  // namespace
}  // namespace wt

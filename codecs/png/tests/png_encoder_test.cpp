#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sink_file.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"
#include "tests/support/icc_test_profile.h"

namespace wt {
namespace {

using testing::Bytes;
using testing::ChunkPlace;
using testing::Get32;

// Smooth structure with noise on it, so zlib has work of both kinds. The
// padding after each row's pixels holds bytes that must never reach the
// file, and a 32-bit bitmap's alpha is noise of its own.
Bitmap MakeBitmap(int32_t width, int32_t height, unsigned seed,
                  PixelLayout format = kBgr8) {
  Bitmap bitmap = Bitmap::Create(width, height, format);
  std::mt19937 random(seed);
  const size_t pixel_bytes = static_cast<size_t>(BytesPerPixel(format));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = 3 * x + c;
        row[x * pixel_bytes + c] = static_cast<uint8_t>((i + static_cast<size_t>(y)) / 7 + random() % 16);
      }
      if (pixel_bytes == 4) row[x * 4 + 3] = static_cast<uint8_t>(random());
    }
    for (size_t i = static_cast<size_t>(width) * pixel_bytes; i < bitmap.stride(); ++i) row[i] = 0xAB;
  }
  return bitmap;
}

// Blue, green, red of each pixel, top row first.
std::vector<uint8_t> ColourBytes(const BitmapView& view) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) {
      const uint8_t* pixel = view.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(view.bytes_per_pixel());
      bytes.insert(bytes.end(), pixel, pixel + 3);
    }
  }
  return bytes;
}

// Encodes into a new file at `path` and commits it when the encode worked.
Status EncodeTo(const std::string& path, const BitmapView& view, const PictureMetadata& metadata = {}) {
  testing::SinkFile file;
  if (!file.Open(path)) return Status(StatusCode::kWriteFailed, "cannot open " + path);
  const Status status = EncodePng(view, metadata, file);
  if (status.ok() && !file.Commit()) return Status(StatusCode::kWriteFailed, "cannot commit");
  return status;
}

Result<Picture> DecodeBack(const std::string& path) {
  const Bytes file = testing::ReadFileBytes(path);
  return DecodePng(MemorySource(file), Limits{});
}

// The file holds exactly IHDR (8-bit RGB, not interlaced), IDAT chunks and
// IEND; its zlib stream holds the rows top first, each unfiltered, in red,
// green, blue order. Read back by the decoder it gives the view's colours.
TEST(PngEncoderTest, WritesUnfilteredRgbRowsTopFirstAndReadsBackLosslessly) {
  testing::TempFolder folder;
  for (int32_t width = 1; width <= 9; ++width) {
    for (int32_t height : {1, 2, 5}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
      const Bitmap bitmap = MakeBitmap(width, height, static_cast<unsigned>(width * 10 + height));
      const BitmapView view = bitmap.View();
      const std::string path = folder.Path("~picture.png");
      ASSERT_TRUE(EncodeTo(path, view).ok());
      const Bytes file = testing::ReadFileBytes(path);

      const std::vector<ChunkPlace> chunks = testing::ListChunks(file);
      ASSERT_GE(chunks.size(), 3u);
      EXPECT_EQ(chunks.front().type, "IHDR");
      EXPECT_EQ(chunks.back().type, "IEND");
      EXPECT_EQ(chunks.back().End(), file.size());
      Bytes compressed;
      for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        const auto data = file.begin() + static_cast<ptrdiff_t>(chunks[i].DataOffset());
        compressed.insert(compressed.end(), data, data + chunks[i].length);
      }
      const size_t ihdr = chunks.front().DataOffset();
      EXPECT_EQ(Get32(file, ihdr), static_cast<uint32_t>(width));
      EXPECT_EQ(Get32(file, ihdr + 4), static_cast<uint32_t>(height));
      EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(ihdr + 8), file.begin() + static_cast<ptrdiff_t>(ihdr + 13)),
                (Bytes{8, 2, 0, 0, 0}));

      const Bytes rows = testing::Inflate(compressed);
      const size_t row_size = 1 + static_cast<size_t>(width) * 3;
      ASSERT_EQ(rows.size(), row_size * static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* stored = rows.data() + static_cast<size_t>(y) * row_size;
        EXPECT_EQ(stored[0], 0) << "filter of row " << y;
        const uint8_t* expected = view.Row(y);
        for (int32_t x = 0; x < width; ++x) {
          ASSERT_EQ(stored[1 + 3 * x], expected[3 * x + 2]);
          ASSERT_EQ(stored[2 + 3 * x], expected[3 * x + 1]);
          ASSERT_EQ(stored[3 + 3 * x], expected[3 * x]);
        }
      }
      const Result<Picture> back = DecodeBack(path);
      ASSERT_TRUE(back.ok()) << back.status().cause();
      EXPECT_EQ(ColourBytes(back.value().pixels.View()), ColourBytes(view));
    }
  }
}

TEST(PngEncoderTest, LargePictureReadsBackLosslessly) {
  testing::TempFolder folder;
  const Bitmap bitmap = MakeBitmap(2011, 1503, 99);
  const std::string path = folder.Path("~large.png");
  ASSERT_TRUE(EncodeTo(path, bitmap.View()).ok());
  const Result<Picture> back = DecodeBack(path);
  ASSERT_TRUE(back.ok()) << back.status().cause();
  EXPECT_EQ(ColourBytes(back.value().pixels.View()), ColourBytes(bitmap.View()));
}

// Only the pixels count: a 24-bit bitmap and the same pixels as a part of a
// larger bitmap give the same file, and so do a 32-bit bitmap and a part of
// a larger one (RGBA). The picture's image data spans several zlib chunks,
// so their cuts fall inside rows and pixels.
TEST(PngEncoderTest, TheViewsLayoutDoesNotChangeTheFile) {
  testing::TempFolder folder;
  constexpr int32_t kWidth = 701, kHeight = 600;
  const Rect part{13, 7, kWidth, kHeight};
  for (const PixelLayout format : {kBgr8, kBgra8}) {
    const Bitmap whole = MakeBitmap(kWidth, kHeight, 6, format);
    Bitmap larger = MakeBitmap(kWidth + 20, kHeight + 15, 8, format);
    const size_t pixel_bytes = static_cast<size_t>(BytesPerPixel(format));
    for (int32_t y = 0; y < kHeight; ++y) {
      std::copy_n(whole.Row(y), pixel_bytes * kWidth,
                  larger.Row(part.top + y) + pixel_bytes * static_cast<size_t>(part.left));
    }
    SCOPED_TRACE(format == kBgra8 ? "32-bit" : "24-bit");
    ASSERT_TRUE(EncodeTo(folder.Path("~whole.png"), whole.View()).ok());
    ASSERT_TRUE(EncodeTo(folder.Path("~part.png"), larger.View().Part(part)).ok());
    const Bytes expected = testing::ReadFileBytes(folder.Path("~whole.png"));
    EXPECT_EQ(expected[25], format == kBgra8 ? 6 : 2);
    EXPECT_TRUE(testing::ReadFileBytes(folder.Path("~part.png")) == expected);
  }
}

// Past libpng's default limit of 1,000,000 pixels a side.
TEST(PngEncoderTest, SidesBeyondAMillionPixels) {
  testing::TempFolder folder;
  for (const auto& [width, height] : {std::pair{1000001, 1}, std::pair{1, 1000001}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Bitmap bitmap = MakeBitmap(width, height, 8);
    const std::string path = folder.Path("~long.png");
    ASSERT_TRUE(EncodeTo(path, bitmap.View()).ok());
    const Result<Picture> back = DecodeBack(path);
    ASSERT_TRUE(back.ok()) << back.status().cause();
    EXPECT_EQ(ColourBytes(back.value().pixels.View()), ColourBytes(bitmap.View()));
  }
}

// What PNG holds of the metadata comes back from the file as it went in.
TEST(PngEncoderTest, MetadataReadsBack) {
  testing::TempFolder folder;
  PictureMetadata everything;
  everything.resolution = {Resolution::Unit::kPerMetre, 11811, 5000};
  everything.icc_profile = testing::MakeIccProfile("RGB ", 700);
  everything.orientation = 6;
  PictureMetadata aspect;
  aspect.resolution = {Resolution::Unit::kAspect, 4, 3};
  PictureMetadata gamma_and_chromaticities;
  gamma_and_chromaticities.png_colour.has_gamma = true;
  gamma_and_chromaticities.png_colour.gamma = 55555;
  gamma_and_chromaticities.png_colour.has_chromaticities = true;
  gamma_and_chromaticities.png_colour.chromaticities = {31270, 32900, 64000, 33000,
                                                        30000, 60000, 15000, 6000};
  const Bitmap bitmap = MakeBitmap(5, 4, 1);
  for (const PictureMetadata& metadata : {PictureMetadata{}, everything, aspect, gamma_and_chromaticities}) {
    SCOPED_TRACE(static_cast<int>(metadata.resolution.unit));
    const std::string path = folder.Path("~carried.png");
    ASSERT_TRUE(EncodeTo(path, bitmap.View(), metadata).ok());
    const Result<Picture> back = DecodeBack(path);
    ASSERT_TRUE(back.ok()) << back.status().cause();
    EXPECT_EQ(back.value().metadata, metadata);
  }
}

// The encoder writes into the caller's file and never commits it: the
// destination appears only at the caller's Commit, and a failed encode,
// whose file is dropped uncommitted, keeps the file already there.
TEST(PngEncoderTest, TheCallerCommitsAndAFailureKeepsTheExistingFile) {
  testing::TempFolder folder;
  const std::string path = folder.Path("~old.png");
  const Bitmap small = MakeBitmap(3, 2, 1);
  {
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(EncodePng(small.View(), {}, file).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_TRUE(folder.Names().empty());

  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(testing::WriteFileBytes(path, old));
  auto expect_refused = [&](const BitmapView& view, const std::string& cause) {
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    const Status status = EncodePng(view, {}, file);
    EXPECT_EQ(status.code(), StatusCode::kWriteFailed);
    EXPECT_EQ(status.cause(), cause);
  };

  expect_refused(BitmapView{}, "PNG: no pixels to write");

  // The kernel refuses a write, as on a full disk: in the header that libpng
  // writes, and half way through the image data.
  const Bitmap noise = MakeBitmap(300, 300, 5);
  for (const rlim_t file_size : {rlim_t{4}, rlim_t{20000}}) {
    SCOPED_TRACE("file size limit " + std::to_string(file_size));
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small_limit = saved;
    small_limit.rlim_cur = file_size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small_limit), 0);
    expect_refused(noise.View(), "PNG: write failed");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(testing::ReadFileBytes(path), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"~old.png"});
  }
}

}  // namespace
}  // namespace wt

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"
#include "image/image_decoder.h"
#include "image/image_loading.h"
#include "image/image_table.h"

namespace wt {
namespace {

using testing::Bytes;
using testing::ChunkPlace;
using testing::Get32;

// An EncodeBuffer as the store hands it over: bottom-up rows, one spare row,
// padding bytes that must never reach the file.
struct EncodeBuffer {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  std::vector<uint8_t> bytes;

  const uint8_t* TopRowFirst(int32_t y) const {
    return bytes.data() + static_cast<size_t>(height - 1 - y) * stride;
  }
};

EncodeBuffer MakeBuffer(int32_t width, int32_t height, unsigned seed) {
  EncodeBuffer buffer{width, height, DecodeStride(static_cast<uint32_t>(width), 24), {}};
  buffer.bytes.assign(buffer.stride * static_cast<size_t>(height + 1), 0xAB);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = buffer.bytes.data() + static_cast<size_t>(y) * buffer.stride;
    for (size_t i = 0; i < static_cast<size_t>(width) * 3; ++i) {
      // Some smooth structure with noise on it, so zlib has work of both kinds.
      row[i] = static_cast<uint8_t>((i + static_cast<size_t>(y)) / 7 + random() % 16);
    }
  }
  return buffer;
}

int Encode(const std::string& path, const EncodeBuffer& buffer, uint32_t flags = 7,
           const PictureMetadata& metadata = {}) {
  return PngEncoderRecord().Encode(path.c_str(), buffer.bytes.data(), buffer.width,
                                   buffer.height, buffer.stride, flags, &metadata);
}

class PngEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDecoderList();
    InitImageStore();
    ASSERT_TRUE(RegisterDecoder(&PngDecoderRecord()));
  }
  void TearDown() override { ReleaseAllImages(); }

  // Decodes the file with our decoder: the picture's rows, top first, 3
  // bytes a pixel, or nothing when it does not load as a 24-bit picture.
  std::vector<uint8_t> DecodeBack(const std::string& path) {
    if (LoadImageFile(0, path.c_str()) == 0) return {};
    const auto* bitmap = static_cast<const Bitmap*>(ImageHandleOf(0));
    if (bitmap->BitsPerPixel() != 24) return {};
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      pixels.insert(pixels.end(), bitmap->Row(y), bitmap->Row(y) + bitmap->Width() * 3);
    }
    return pixels;
  }

  testing::TempFolder folder_;
};

std::vector<uint8_t> TopDownPixels(const EncodeBuffer& buffer) {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < buffer.height; ++y) {
    pixels.insert(pixels.end(), buffer.TopRowFirst(y), buffer.TopRowFirst(y) + buffer.width * 3);
  }
  return pixels;
}

// The file holds exactly IHDR (8-bit RGB, not interlaced), IDAT chunks and
// IEND; its zlib stream holds the rows top first, each unfiltered, in red,
// green, blue order. Read back by the decoder it gives the buffer's pixels.
TEST_F(PngEncoderTest, WritesUnfilteredRgbRowsTopFirstAndReadsBackLosslessly) {
  for (int32_t width = 1; width <= 9; ++width) {
    for (int32_t height : {1, 2, 5}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
      const EncodeBuffer buffer = MakeBuffer(width, height, static_cast<unsigned>(width * 10 + height));
      const std::string path = folder_.Path("~picture.png");
      ASSERT_EQ(Encode(path, buffer), 1);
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
        const uint8_t* expected = buffer.TopRowFirst(y);
        for (int32_t x = 0; x < width; ++x) {
          ASSERT_EQ(stored[1 + 3 * x], expected[3 * x + 2]);
          ASSERT_EQ(stored[2 + 3 * x], expected[3 * x + 1]);
          ASSERT_EQ(stored[3 + 3 * x], expected[3 * x]);
        }
      }
      EXPECT_EQ(DecodeBack(path), TopDownPixels(buffer));
    }
  }
}

TEST_F(PngEncoderTest, LargePictureReadsBackLosslessly) {
  const EncodeBuffer buffer = MakeBuffer(2011, 1503, 99);
  const std::string path = folder_.Path("~large.png");
  ASSERT_EQ(Encode(path, buffer), 1);
  EXPECT_EQ(DecodeBack(path), TopDownPixels(buffer));
}

TEST_F(PngEncoderTest, TheFlagsDoNotChangeTheFile) {
  const EncodeBuffer buffer = MakeBuffer(17, 5, 3);
  ASSERT_EQ(Encode(folder_.Path("~a.png"), buffer, 7), 1);
  ASSERT_EQ(Encode(folder_.Path("~b.png"), buffer, 10), 1);
  EXPECT_EQ(testing::ReadFileBytes(folder_.Path("~a.png")),
            testing::ReadFileBytes(folder_.Path("~b.png")));
}

// A failed encode leaves no partial file and keeps the one already there.
TEST_F(PngEncoderTest, FailureKeepsTheExistingFileAndLeavesNothingBehind) {
  const std::string path = folder_.Path("~old.png");
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(testing::WriteFileBytes(path, old));

  // libpng refuses the header: wider than its own limit.
  EXPECT_EQ(Encode(path, MakeBuffer(1000001, 1, 1)), 0);
  EXPECT_EQ(testing::ReadFileBytes(path), old);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~old.png"});

  // The kernel refuses a write half way, as on a full disk.
  const EncodeBuffer noise = MakeBuffer(300, 300, 5);
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = Encode(path, noise);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(testing::ReadFileBytes(path), old);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~old.png"});

  EXPECT_EQ(Encode(folder_.Path("missing/~new.png"), noise), 0);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~old.png"});
}

}  // namespace
}  // namespace wt

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"
#include "image/image_decoder.h"
#include "image/image_loading.h"
#include "image/image_table.h"
#include "image/memory_limit.h"
#include "platform/picture_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ChunkPlace;
using testing::MakePng;
using testing::PngChunk;

class PngDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDecoderList();
    InitImageStore();
    ASSERT_TRUE(RegisterDecoder(&PngDecoderRecord()));
  }
  void TearDown() override {
    ReleaseAllImages();
    SetPixelMemoryLimit(0);
  }

  // Loads the file into slot 0: the bitmap, or null when the load failed.
  const Bitmap* Load(const std::string& path) {
    if (LoadImageFile(0, path.c_str()) == 0) return nullptr;
    const Image* image = ImageHandleOf(0);
    return IsBitmap(image) ? static_cast<const Bitmap*>(image) : nullptr;
  }
  const Bitmap* LoadBytes(const Bytes& bytes) {
    const std::string path = folder_.Path("picture.png");
    if (!testing::WriteFileBytes(path, bytes)) return nullptr;
    return Load(path);
  }

  testing::TempFolder folder_;
};

// The pixel bytes of a bitmap's rows, without the padding.
std::vector<uint8_t> PixelBytes(const Bitmap& bitmap) {
  const size_t row_bytes = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.BitsPerPixel() / 8);
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + row_bytes);
  }
  return bytes;
}

// Filter byte 0 and the samples of each row, packed most significant bits
// first below 8 bits, big-endian at 16.
Bytes Scanlines(int bit_depth, const std::vector<std::vector<uint16_t>>& rows) {
  Bytes out;
  for (const auto& samples : rows) {
    out.push_back(0);
    if (bit_depth == 16) {
      for (uint16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s >> 8));
        out.push_back(static_cast<uint8_t>(s));
      }
      continue;
    }
    int used = 8;
    for (uint16_t s : samples) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      used += bit_depth;
      out.back() |= static_cast<uint8_t>(s << (8 - used));
    }
  }
  return out;
}

struct SampleCase {
  const char* name;
  int bit_depth;
  int colour_type;
  std::vector<std::vector<uint16_t>> rows;  // three pixels a row
  std::vector<PngChunk> extra;
  int bits_per_pixel;
  std::vector<uint8_t> pixels;  // blue, green, red (, alpha), top row first
};

const std::vector<SampleCase>& SampleCases() {
  const Bytes grey_key = {0, 1};
  static const std::vector<SampleCase> cases = {
      {"rgb8, two rows", 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {}, 24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}},
      {"rgb8 with tRNS keeps 3 bytes", 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}, 24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7}},
      {"rgb16 keeps the high byte", 16, 2, {{0x01FF, 0x0280, 0x0301, 0xFF00, 0x80FF, 0x0001, 0, 0xFFFF, 0x7F80}}, {}, 24,
       {3, 2, 1, 0, 0x80, 0xFF, 0x7F, 0xFF, 0}},
      {"rgba8", 8, 6, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {}, 32,
       {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
      {"rgba16", 16, 6, {{0x0102, 0x0304, 0x0506, 0x0708, 0xF0FF, 0xE0FF, 0xD0FF, 0xC0FF, 0, 0, 0, 0xFFFF}}, {}, 32,
       {5, 3, 1, 7, 0xD0, 0xE0, 0xF0, 0xC0, 0, 0, 0, 0xFF}},
      {"grey1 with tRNS", 1, 0, {{1, 0, 1}}, {{"tRNS", grey_key}}, 24,
       {255, 255, 255, 0, 0, 0, 255, 255, 255}},
      {"grey2 with tRNS", 2, 0, {{1, 2, 3}}, {{"tRNS", grey_key}}, 24,
       {85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"grey4", 4, 0, {{1, 8, 15}}, {}, 24, {17, 17, 17, 136, 136, 136, 255, 255, 255}},
      {"grey8 with tRNS", 8, 0, {{0, 128, 255}}, {{"tRNS", {0, 128}}}, 24,
       {0, 0, 0, 128, 128, 128, 255, 255, 255}},
      {"grey16", 16, 0, {{0x12FF, 0x8000, 0xFF01}}, {}, 24, {0x12, 0x12, 0x12, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF}},
      {"grey alpha8", 8, 4, {{10, 200, 20, 0, 30, 255}}, {}, 32,
       {10, 10, 10, 200, 20, 20, 20, 0, 30, 30, 30, 255}},
      {"grey alpha16", 16, 4, {{0x0AFF, 0xC801, 0x14FF, 0x00FF, 0xFFFF, 0xFF00}}, {}, 32,
       {10, 10, 10, 200, 20, 20, 20, 0, 255, 255, 255, 255}},
      {"palette8 with tRNS drops it", 8, 3, {{2, 0, 1}},
       {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {0, 128}}}, 24,
       {255, 0, 0, 0, 0, 255, 0, 255, 0}},
      {"palette1", 1, 3, {{1, 0, 1}}, {{"PLTE", {10, 20, 30, 40, 50, 60}}}, 24,
       {60, 50, 40, 30, 20, 10, 60, 50, 40}},
      {"palette2 with tRNS", 2, 3, {{3, 1, 2}},
       {{"PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6}}, {"tRNS", {0, 0, 0, 0}}}, 24,
       {6, 5, 4, 2, 2, 2, 3, 3, 3}},
      {"palette4", 4, 3, {{0, 1, 1}}, {{"PLTE", {9, 8, 7, 1, 2, 3}}}, 24, {7, 8, 9, 3, 2, 1, 3, 2, 1}},
  };
  return cases;
}

// Pixels the test chose come out as the rules say: every sample at 8 bits
// (the high byte of 16), grey in all three channels, palettes looked up,
// transparency only as the alpha of colour types 4 and 6.
TEST_F(PngDecoderTest, SamplesBecomeBlueGreenRedBytes) {
  for (const SampleCase& c : SampleCases()) {
    SCOPED_TRACE(c.name);
    const auto height = static_cast<uint32_t>(c.rows.size());
    const Bitmap* bitmap = LoadBytes(MakePng(3, height, c.bit_depth, c.colour_type,
                                             Scanlines(c.bit_depth, c.rows), c.extra));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 3);
    EXPECT_EQ(bitmap->Height(), static_cast<int32_t>(height));
    EXPECT_EQ(bitmap->BitsPerPixel(), c.bits_per_pixel);
    EXPECT_EQ(bitmap->Stride(), DecodeStride(3, c.bits_per_pixel));
    EXPECT_EQ(PixelBytes(*bitmap), c.pixels);
  }
}

std::string PngSuite() { return (testing::CorpusDir() / "pngsuite").string(); }

std::vector<fs::path> SuiteFiles(bool corrupt) {
  std::vector<fs::path> files;
  for (const std::string& name : testing::CorpusFiles("pngsuite", ".png")) {
    if ((name[0] == 'x') == corrupt) files.push_back(fs::path(PngSuite()) / name);
  }
  return files;
}

// Width, height and colour type from the IHDR, read by hand.
struct SuiteHeader {
  int32_t width, height;
  int colour_type;
};
SuiteHeader HeaderOf(const fs::path& file) {
  const Bytes bytes = testing::ReadFileBytes(file.string());
  auto get32 = [&](size_t at) { return static_cast<int32_t>(testing::Get32(bytes, at)); };
  return {get32(16), get32(20), bytes[25]};
}

// Pixel values are compared with an independent decoder end to end; here
// every good file loads at its own size and depth.
TEST_F(PngDecoderTest, EveryGoodSuiteFileLoads) {
  const std::vector<fs::path> files = SuiteFiles(false);
  ASSERT_GT(files.size(), 100u) << "PngSuite not found under " << PngSuite();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Bitmap* bitmap = Load(file.string());
    ASSERT_NE(bitmap, nullptr);
    const SuiteHeader header = HeaderOf(file);
    EXPECT_EQ(bitmap->Width(), header.width);
    EXPECT_EQ(bitmap->Height(), header.height);
    EXPECT_EQ(bitmap->BitsPerPixel(), (header.colour_type & 4) != 0 ? 32 : 24);
  }
}

TEST_F(PngDecoderTest, EveryCorruptSuiteFileIsRefused) {
  const std::vector<fs::path> files = SuiteFiles(true);
  ASSERT_GE(files.size(), 14u) << "PngSuite not found under " << PngSuite();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(LoadImageFile(0, file.string().c_str()), 0);
    EXPECT_EQ(ImageHandleOf(0), nullptr);
  }
}

// Adam7 passes land at their final places: an interlaced file and its
// non-interlaced twin give the same rows.
TEST_F(PngDecoderTest, InterlacedFilesEqualTheirTwins) {
  int pairs = 0;
  for (const fs::path& file : SuiteFiles(false)) {
    std::string twin = file.filename().string();
    if (twin.size() < 4 || twin[3] != 'i') continue;
    twin[3] = 'n';
    if (!fs::exists(file.parent_path() / twin)) continue;
    SCOPED_TRACE(file.filename().string());
    const Bitmap* interlaced = Load(file.string());
    ASSERT_NE(interlaced, nullptr);
    const std::vector<uint8_t> expected = PixelBytes(*interlaced);
    const Bitmap* plain = Load((file.parent_path() / twin).string());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(PixelBytes(*plain), expected);
    ++pairs;
  }
  EXPECT_GE(pairs, 30);
}

// A picture of noise, so that its image data is a long zlib stream.
struct NoisePicture {
  uint32_t width = 40, height = 30;
  Bytes file;
  std::vector<uint8_t> pixels;  // blue, green, red, top row first
  ChunkPlace idat;
};
NoisePicture MakeNoisePicture() {
  NoisePicture picture;
  std::mt19937 random(7);
  Bytes scanlines;
  for (uint32_t y = 0; y < picture.height; ++y) {
    scanlines.push_back(0);
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t r = static_cast<uint8_t>(random()), g = static_cast<uint8_t>(random()),
                    b = static_cast<uint8_t>(random());
      scanlines.insert(scanlines.end(), {r, g, b});
      picture.pixels.insert(picture.pixels.end(), {b, g, r});
    }
  }
  picture.file = MakePng(picture.width, picture.height, 8, 2, scanlines);
  for (const ChunkPlace& chunk : testing::ListChunks(picture.file)) {
    if (chunk.type == "IDAT") picture.idat = chunk;
  }
  return picture;
}

// A file cut anywhere in its image data is refused, not stored half decoded.
TEST_F(PngDecoderTest, TruncatedImageDataIsRefused) {
  const NoisePicture picture = MakeNoisePicture();
  ASSERT_GT(picture.idat.length, 3000u);
  for (size_t cut = picture.idat.offset; cut < picture.idat.End(); cut += 97) {
    SCOPED_TRACE(cut);
    const Bytes cut_file(picture.file.begin(), picture.file.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(LoadBytes(cut_file), nullptr);
  }
  const Bytes without_crc(picture.file.begin(), picture.file.begin() + static_cast<ptrdiff_t>(picture.idat.End() - 1));
  EXPECT_EQ(LoadBytes(without_crc), nullptr);
}

TEST_F(PngDecoderTest, DamagedImageDataIsRefused) {
  const NoisePicture picture = MakeNoisePicture();
  const ChunkPlace& idat = picture.idat;
  struct Damage {
    const char* name;
    size_t at;  // byte to change
    uint8_t xor_mask;
    bool fix_crc;
  };
  const Damage damages[] = {
      {"bad CRC", idat.End() - 1, 0x01, false},
      {"one bit in the middle, CRC fixed", idat.DataOffset() + idat.length / 2, 0x10, true},
      {"invalid deflate block type", idat.DataOffset() + 2, 0x06, true},
      {"wrong zlib check value", idat.End() - 5, 0x01, true},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Bytes file = picture.file;
    file[damage.at] ^= damage.xor_mask;
    if (damage.fix_crc) testing::FixCrc(&file, idat);
    EXPECT_EQ(LoadBytes(file), nullptr);
  }

  // The end of the zlib stream in an IDAT of its own is checked only after
  // the last row: a wrong check value there, or stray bytes after the end,
  // still refuse the picture.
  const auto data = picture.file.begin() + static_cast<ptrdiff_t>(idat.DataOffset());
  const Bytes stream(data, data + idat.length);
  Bytes check_value(stream.end() - 4, stream.end());
  check_value[3] ^= 0x01;
  Bytes stray_after_end = stream;
  stray_after_end.insert(stray_after_end.end(), {1, 2, 3});
  const std::pair<const char*, std::vector<Bytes>> streams[] = {
      {"wrong check value in the last IDAT", {Bytes(stream.begin(), stream.end() - 4), check_value}},
      {"bytes after the end of the stream", {stray_after_end}},
  };
  for (const auto& [name, parts] : streams) {
    SCOPED_TRACE(name);
    Bytes file(picture.file.begin(), picture.file.begin() + static_cast<ptrdiff_t>(idat.offset));
    for (const Bytes& part : parts) {
      const Bytes chunk = testing::EncodeChunk("IDAT", part);
      file.insert(file.end(), chunk.begin(), chunk.end());
    }
    file.insert(file.end(), picture.file.begin() + static_cast<ptrdiff_t>(idat.End()), picture.file.end());
    EXPECT_EQ(LoadBytes(file), nullptr);
  }
}

// The end of the file is never read: what follows the image data cannot
// spoil a picture that decoded to its end.
TEST_F(PngDecoderTest, WhatFollowsTheImageDataDoesNotMatter) {
  const NoisePicture picture = MakeNoisePicture();
  const auto idat_end = picture.file.begin() + static_cast<ptrdiff_t>(picture.idat.End());
  Bytes broken_text = testing::EncodeChunk("tEXt", {'a', 0, 'b'});
  broken_text.back() ^= 0xFF;
  Bytes trailing_text(picture.file.begin(), idat_end);
  trailing_text.insert(trailing_text.end(), broken_text.begin(), broken_text.end());
  Bytes garbage_after = picture.file;
  garbage_after.insert(garbage_after.end(), 100, 0xEE);
  const std::pair<const char*, Bytes> files[] = {
      {"no IEND", Bytes(picture.file.begin(), idat_end)},
      {"half an IEND", Bytes(picture.file.begin(), idat_end + 6)},
      {"ancillary chunk with a bad CRC after the data", trailing_text},
      {"garbage after IEND", garbage_after},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const Bitmap* bitmap = LoadBytes(file);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelBytes(*bitmap), picture.pixels);
  }
}

TEST_F(PngDecoderTest, SizesBeyondTheMemoryLimitAreRefusedAtTheProbe) {
  const NoisePicture picture = MakeNoisePicture();
  SetPixelMemoryLimit(PictureMemoryNeed(picture.width, picture.height, 24) - 1);
  EXPECT_EQ(LoadBytes(picture.file), nullptr);
  SetPixelMemoryLimit(PictureMemoryNeed(picture.width, picture.height, 24));
  EXPECT_NE(LoadBytes(picture.file), nullptr);
  SetPixelMemoryLimit(0);

  // A header that claims a million by a million pixels (libpng's own limit)
  // over a few bytes of data.
  const Bytes huge = MakePng(1000000, 1000000, 8, 6, Bytes(5, 0));
  std::FILE* stream = OpenMemoryStream(huge.data(), huge.size());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(PngDecoderRecord().Probe(stream, nullptr, ""), 0);
  std::fclose(stream);
  EXPECT_EQ(LoadBytes(huge), nullptr);
  // Beyond libpng's limit.
  EXPECT_EQ(LoadBytes(MakePng(1000001, 1, 8, 2, Bytes(5, 0))), nullptr);
}

TEST_F(PngDecoderTest, OtherFilesAreRefusedByTheProbe) {
  const Bytes starts[] = {
      {},
      {0x89, 'P', 'N', 'G', 0x0D},
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
  };
  const std::string path = folder_.Path("other");
  for (const Bytes& start : starts) {
    SCOPED_TRACE(start.size());
    ASSERT_TRUE(testing::WriteFileBytes(path, start));
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(PngDecoderRecord().Probe(stream, nullptr, path.c_str()), 0);
    std::fclose(stream);
  }
}

// The loader may probe without decoding (it gave up on the bitmap); the next
// probe drops what the first one held.
TEST_F(PngDecoderTest, AProbeWithoutADecodeIsDropped) {
  const NoisePicture picture = MakeNoisePicture();
  const std::string path = folder_.Path("noise.png");
  ASSERT_TRUE(testing::WriteFileBytes(path, picture.file));
  ASSERT_EQ(ProbeDecoders(path.c_str()), 1);
  ASSERT_EQ(ProbeDecoders(path.c_str()), 1);
  const std::unique_ptr<Bitmap> bitmap = BuildDecodedBitmap(1, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(PixelBytes(*bitmap), picture.pixels);
  EXPECT_EQ(PngDecoderRecord().Width(), picture.width);
  EXPECT_EQ(PngDecoderRecord().Height(), picture.height);
  // A decode without a probe before it has nothing to decode.
  std::vector<uint8_t> buffer(DecodeStride(picture.width, 24) * picture.height);
  EXPECT_EQ(PngDecoderRecord().Decode(buffer.data(), DecodeStride(picture.width, 24), 0), 0);
}

// A picture embedded in another file (an icon's PNG entry) is read from a
// memory stream.
TEST_F(PngDecoderTest, EmbeddedPictureDecodesFromAMemoryStream) {
  NoisePicture picture = MakeNoisePicture();
  std::FILE* stream = OpenMemoryStream(picture.file.data(), picture.file.size());
  ASSERT_NE(stream, nullptr);
  const std::unique_ptr<Bitmap> bitmap = DecodeEmbeddedPicture(stream);
  std::fclose(stream);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(PixelBytes(*bitmap), picture.pixels);
}

}  // namespace
}  // namespace wt

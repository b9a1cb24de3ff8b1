#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ChunkPlace;
using testing::MakePng;
using testing::PngChunk;
using testing::SampleCase;
using testing::SampleCases;
using testing::Scanlines;

Result<Picture> Decode(const Bytes& bytes, const Limits& limits = {}) {
  return DecodePng(MemorySource(bytes), limits);
}

// The stored bytes of a bitmap's rows, without the padding.
std::vector<uint8_t> PixelBytes(const Bitmap& bitmap) {
  const size_t row_bytes = RowBytes(static_cast<uint32_t>(bitmap.width()), bitmap.layout());
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    bytes.insert(bytes.end(), bitmap.Row(y), bitmap.Row(y) + row_bytes);
  }
  return bytes;
}

// Pixels the test chose are held as the file stored them, red and blue
// swapped: samples at their own depth (16 bits big-endian), palette entries
// with their tRNS alpha, the grey or RGB tRNS as the key at the file's
// depth (below 16 bits by the low bits libpng matches).
TEST(PngDecoderTest, SamplesAreHeldAsStored) {
  for (const SampleCase& c : SampleCases()) {
    SCOPED_TRACE(c.name);
    const auto height = static_cast<uint32_t>(c.rows.size());
    const Result<Picture> picture =
        Decode(MakePng(3, height, c.bit_depth, c.colour_type, Scanlines(c.bit_depth, c.rows), c.extra));
    ASSERT_TRUE(picture.ok()) << picture.status().cause();
    const Bitmap& bitmap = picture.value().pixels;
    EXPECT_EQ(bitmap.width(), 3);
    EXPECT_EQ(bitmap.height(), static_cast<int32_t>(height));
    EXPECT_EQ(bitmap.layout(), c.layout);
    EXPECT_EQ(bitmap.stride(), BitmapStride(3, c.layout));
    EXPECT_EQ(PixelBytes(bitmap), c.pixels);
    EXPECT_EQ(bitmap.palette(), c.palette);
    EXPECT_EQ(bitmap.key(), c.key);
    EXPECT_TRUE(picture.value().warnings.empty());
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

Result<Picture> DecodeFile(const fs::path& file) {
  return Decode(testing::ReadFileBytes(file));
}

// Width, height, depth and colour type from the IHDR, read by hand.
struct SuiteHeader {
  int32_t width, height;
  int bit_depth, colour_type;
};
SuiteHeader HeaderOf(const fs::path& file) {
  const Bytes bytes = testing::ReadFileBytes(file.string());
  auto get32 = [&](size_t at) { return static_cast<int32_t>(testing::Get32(bytes, at)); };
  return {get32(16), get32(20), bytes[24], bytes[25]};
}

// Pixel values are compared with an independent decoder end to end; here
// every good file loads at its own size, in its own colour type and depth.
TEST(PngDecoderTest, EveryGoodSuiteFileLoads) {
  const std::vector<fs::path> files = SuiteFiles(false);
  ASSERT_GT(files.size(), 100u) << "PngSuite not found under " << PngSuite();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Result<Picture> picture = DecodeFile(file);
    ASSERT_TRUE(picture.ok()) << picture.status().cause();
    const Bitmap& bitmap = picture.value().pixels;
    const SuiteHeader header = HeaderOf(file);
    EXPECT_EQ(bitmap.width(), header.width);
    EXPECT_EQ(bitmap.height(), header.height);
    constexpr Channels kChannels[] = {Channels::kGrey, Channels::kGrey, Channels::kBgr,
                                      Channels::kPalette, Channels::kGreyAlpha, Channels::kGrey,
                                      Channels::kBgra};
    EXPECT_EQ(bitmap.layout(), (PixelLayout{kChannels[header.colour_type],
                                            static_cast<uint8_t>(header.bit_depth)}));
  }
}

// A broken signature is not a PNG at all; anything else broken is a damaged
// PNG whose cause is libpng's own text.
TEST(PngDecoderTest, EveryCorruptSuiteFileIsRefusedWithItsCause) {
  struct Expected {
    StatusCode code;
    const char* cause;
  };
  const std::map<std::string, Expected> expected = {
      {"xc1n0g08.png", {StatusCode::kDamaged, "PNG: Invalid IHDR data"}},
      {"xc9n2c08.png", {StatusCode::kDamaged, "PNG: Invalid IHDR data"}},
      {"xcrn0g04.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
      {"xcsn0g01.png", {StatusCode::kDamaged, "PNG: IDAT: CRC error"}},
      {"xd0n2c08.png", {StatusCode::kDamaged, "PNG: Invalid IHDR data"}},
      {"xd3n2c08.png", {StatusCode::kDamaged, "PNG: Invalid IHDR data"}},
      {"xd9n2c08.png", {StatusCode::kDamaged, "PNG: Invalid IHDR data"}},
      {"xdtn0g01.png", {StatusCode::kDamaged, "PNG: IEND: out of place"}},
      {"xhdn0g08.png", {StatusCode::kDamaged, "PNG: IHDR: CRC error"}},
      {"xlfn0g04.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
      {"xs1n0g01.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
      {"xs2n0g01.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
      {"xs4n0g01.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
      {"xs7n0g01.png", {StatusCode::kUnknownFormat, "not a PNG file"}},
  };
  const std::vector<fs::path> files = SuiteFiles(true);
  ASSERT_GE(files.size(), 14u) << "PngSuite not found under " << PngSuite();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Result<Picture> picture = DecodeFile(file);
    ASSERT_FALSE(picture.ok());
    const auto it = expected.find(file.filename().string());
    if (it == expected.end()) {
      EXPECT_EQ(picture.status().code(), StatusCode::kDamaged) << picture.status().cause();
      EXPECT_EQ(picture.status().cause().rfind("PNG: ", 0), 0u) << picture.status().cause();
      continue;
    }
    EXPECT_EQ(picture.status().code(), it->second.code);
    EXPECT_EQ(picture.status().cause(), it->second.cause);
  }
}

// Adam7 passes land at their final places: an interlaced file and its
// non-interlaced twin give the same rows.
TEST(PngDecoderTest, InterlacedFilesEqualTheirTwins) {
  int pairs = 0;
  for (const fs::path& file : SuiteFiles(false)) {
    std::string twin = file.filename().string();
    if (twin.size() < 4 || twin[3] != 'i') continue;
    twin[3] = 'n';
    if (!fs::exists(file.parent_path() / twin)) continue;
    SCOPED_TRACE(file.filename().string());
    const Result<Picture> interlaced = DecodeFile(file);
    const Result<Picture> plain = DecodeFile(file.parent_path() / twin);
    ASSERT_TRUE(interlaced.ok() && plain.ok());
    EXPECT_EQ(PixelBytes(plain.value().pixels), PixelBytes(interlaced.value().pixels));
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
NoisePicture MakeNoisePicture(unsigned seed = 7) {
  NoisePicture picture;
  std::mt19937 random(seed);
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

void ExpectDamaged(const Result<Picture>& picture, const std::string& cause) {
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.status().code(), StatusCode::kDamaged);
  EXPECT_EQ(picture.status().cause(), cause);
}

// A file cut anywhere in its image data is refused, not kept half decoded.
TEST(PngDecoderTest, TruncatedImageDataIsRefused) {
  const NoisePicture picture = MakeNoisePicture();
  ASSERT_GT(picture.idat.length, 3000u);
  for (size_t cut = picture.idat.offset; cut < picture.idat.End(); cut += 97) {
    SCOPED_TRACE(cut);
    const Bytes cut_file(picture.file.begin(), picture.file.begin() + static_cast<ptrdiff_t>(cut));
    ExpectDamaged(Decode(cut_file), "PNG: unexpected end of file");
  }
  const Bytes without_crc(picture.file.begin(), picture.file.begin() + static_cast<ptrdiff_t>(picture.idat.End() - 1));
  ExpectDamaged(Decode(without_crc), "PNG: unexpected end of file");
}

TEST(PngDecoderTest, DamagedImageDataIsRefused) {
  const NoisePicture picture = MakeNoisePicture();
  const ChunkPlace& idat = picture.idat;
  struct Damage {
    const char* name;
    size_t at;  // byte to change
    uint8_t xor_mask;
    bool fix_crc;
    const char* cause;
  };
  const Damage damages[] = {
      {"bad CRC", idat.End() - 1, 0x01, false, "PNG: IDAT: CRC error"},
      {"one bit in the middle, CRC fixed", idat.DataOffset() + idat.length / 2, 0x10, true, nullptr},
      {"invalid deflate block type", idat.DataOffset() + 2, 0x06, true, "PNG: IDAT: invalid block type"},
      {"wrong zlib check value", idat.End() - 5, 0x01, true, "PNG: IDAT: incorrect data check"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Bytes file = picture.file;
    file[damage.at] ^= damage.xor_mask;
    if (damage.fix_crc) testing::FixCrc(&file, idat);
    const Result<Picture> decoded = Decode(file);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.status().code(), StatusCode::kDamaged);
    // Where one bit lands decides which of zlib's complaints comes.
    if (damage.cause != nullptr) {
      EXPECT_EQ(decoded.status().cause(), damage.cause);
    }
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
    const Result<Picture> decoded = Decode(file);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.status().code(), StatusCode::kDamaged);
  }
}

// The end of the file is never read: what follows the image data cannot
// spoil a picture that decoded to its end.
TEST(PngDecoderTest, WhatFollowsTheImageDataDoesNotMatter) {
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
    const Result<Picture> decoded = Decode(file);
    ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
    EXPECT_EQ(PixelBytes(decoded.value().pixels), picture.pixels);
  }
}

Limits MemoryLimit(uint64_t bytes) {
  Limits limits;
  limits.pixel_memory = bytes;
  return limits;
}

// Past libpng's default limit of 1,000,000 pixels a side.
TEST(PngDecoderTest, SidesBeyondAMillionPixelsLoad) {
  Bytes row(1 + 1000001, 0x80);
  row[0] = 0;  // filter type None
  const Result<Picture> wide = Decode(MakePng(1000001, 1, 8, 0, row));
  ASSERT_TRUE(wide.ok()) << wide.status().cause();
  EXPECT_EQ(wide.value().pixels.width(), 1000001);
  EXPECT_EQ(wide.value().pixels.Row(0)[1000000], 0x80);
  Bytes rows;
  for (int y = 0; y < 1000001; ++y) rows.insert(rows.end(), {0, static_cast<uint8_t>(y)});
  const Result<Picture> tall = Decode(MakePng(1, 1000001, 8, 0, rows));
  ASSERT_TRUE(tall.ok()) << tall.status().cause();
  EXPECT_EQ(tall.value().pixels.height(), 1000001);
  EXPECT_EQ(tall.value().pixels.Row(1000000)[0], static_cast<uint8_t>(1000000));
}

// The check comes after the header, before any pixel memory: the pixels
// at the bits the file's layout holds, and libpng's two rows of the file's
// bytes beside them.
TEST(PngDecoderTest, SizesBeyondTheMemoryLimitAreRefused) {
  const NoisePicture picture = MakeNoisePicture();
  const uint64_t need24 = PictureMemoryNeed(picture.width, picture.height, 24);
  const Result<Picture> refused = Decode(picture.file, MemoryLimit(need24));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), StatusCode::kTooLarge);
  EXPECT_EQ(refused.status().cause(), "40 × 30 is beyond the memory limit");
  // Each layout costs its own bits, to the byte: 1, 8 and 64 bits a pixel.
  struct Size {
    int bit_depth, colour_type, bits;
  };
  constexpr uint64_t kRows = 2 * (1 + 128);  // libpng's two rows beyond their samples
  for (const Size size : {Size{1, 0, 1}, Size{8, 0, 8}, Size{16, 6, 64}}) {
    SCOPED_TRACE(size.bits);
    const uint64_t row = (40 * static_cast<uint64_t>(size.bits) + 7) / 8;
    const uint64_t need = PictureMemoryNeed(40, 30, size.bits) + kRows + 2 * row;
    const Bytes file = MakePng(40, 30, size.bit_depth, size.colour_type,
                               Bytes(30 * (1 + row), 0));
    EXPECT_EQ(Decode(file, MemoryLimit(need - 1)).status().code(), StatusCode::kTooLarge);
    EXPECT_TRUE(Decode(file, MemoryLimit(need)).ok());
  }

  // Headers that claim a million by a million pixels, and the format's
  // widest row, over a few bytes of data are refused before their pixels
  // exist. One pixel high, libpng's rows outweigh the picture: refused
  // where its pixels alone would fit.
  const Result<Picture> huge = Decode(MakePng(1000000, 1000000, 8, 6, Bytes(5, 0)));
  EXPECT_EQ(huge.status().code(), StatusCode::kTooLarge);
  EXPECT_EQ(huge.status().cause(), "1000000 × 1000000 is beyond the memory limit");
  const Bytes widest = MakePng(0x7FFFFFFF, 1, 16, 6, Bytes(5, 0));
  EXPECT_EQ(Decode(widest, MemoryLimit(PictureMemoryNeed(0x7FFFFFFF, 1, 64))).status().code(),
            StatusCode::kTooLarge);
}

TEST(PngDecoderTest, OtherFilesAreNotPng) {
  const Bytes starts[] = {
      {},
      {0x89, 'P', 'N', 'G', 0x0D},
      {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0},
  };
  for (const Bytes& start : starts) {
    SCOPED_TRACE(start.size());
    EXPECT_FALSE(HasPngSignature(start));
    const Result<Picture> decoded = Decode(start);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.status().code(), StatusCode::kUnknownFormat);
  }
  // The signature alone, or with half a header, is a PNG cut short.
  const Bytes cut_short[] = {
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
  };
  for (const Bytes& start : cut_short) {
    SCOPED_TRACE(start.size());
    EXPECT_TRUE(HasPngSignature(start));
    ExpectDamaged(Decode(start), "PNG: unexpected end of file");
  }
}

// An icon's PNG entry is read through a window on the icon file: the bytes
// around it are never seen, and a window that ends early cuts the picture
// short even where the file goes on.
TEST(PngDecoderTest, APictureInsideAnotherFileDecodesThroughAWindow) {
  const NoisePicture picture = MakeNoisePicture();
  Bytes icon(1000 + picture.file.size() + 500, 0x55);
  std::fill_n(icon.begin(), 1000, 0xEE);
  std::copy(picture.file.begin(), picture.file.end(), icon.begin() + 1000);
  const MemorySource base(icon);

  const Result<Picture> whole =
      DecodePng(WindowSource(base, 1000, picture.file.size()), Limits{});
  ASSERT_TRUE(whole.ok()) << whole.status().cause();
  EXPECT_EQ(PixelBytes(whole.value().pixels), picture.pixels);

  const Result<Picture> cut = DecodePng(WindowSource(base, 1000, picture.idat.End() - 100), Limits{});
  ExpectDamaged(cut, "PNG: unexpected end of file");
}

// Each decode has its own structures and context: decodes on several
// threads at once each get their own picture.
TEST(PngDecoderTest, DecodesOnSeveralThreadsShareNothing) {
  std::vector<NoisePicture> pictures;
  for (unsigned seed = 1; seed <= 4; ++seed) pictures.push_back(MakeNoisePicture(seed));
  std::vector<int> matches(pictures.size(), 0);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < pictures.size(); ++i) {
      threads.emplace_back([&pictures, &matches, i] {
        for (int round = 0; round < 20; ++round) {
          const Result<Picture> decoded = Decode(pictures[i].file);
          if (decoded.ok() && PixelBytes(decoded.value().pixels) == pictures[i].pixels) ++matches[i];
        }
      });
    }
  }
  for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(matches[i], 20) << "picture " << i;
}

}  // namespace
}  // namespace wt

#include "codecs/jpeg/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_decoder.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"

namespace wt {
namespace {

using test::Bytes;
using test::Segment;

// A bottom-up EncodeBuffer of blue, green, red pixels; the padding of each
// row is noise that must not reach the file.
struct EncodeBuffer {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  Bytes bytes;

  EncodeBuffer(int32_t w, int32_t h) : width(w), height(h), stride(DecodeStride(uint32_t(w), 24)) {
    std::mt19937 random(7);
    bytes.resize(stride * size_t(h + 1));
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Picture row y lives (h - 1 - y) rows into the memory.
        uint8_t* pixel = bytes.data() + size_t(h - 1 - y) * stride + 3 * size_t(x);
        pixel[0] = static_cast<uint8_t>(x * 20);        // blue
        pixel[1] = static_cast<uint8_t>(y * 30);        // green
        pixel[2] = static_cast<uint8_t>(255 - x * y);   // red
      }
    }
  }
  void Paint(int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = bytes.data() + size_t(height - 1 - y) * stride + 3 * size_t(x);
      pixel[0] = blue;
      pixel[1] = green;
      pixel[2] = red;
    }
  }
};

// The same picture as libjpeg gets it the plain way: top row first, red,
// green, blue, through its defaults with the quality, baseline not forced and
// every table written.
Bytes ReferenceEncode(const EncodeBuffer& picture, int quality) {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr errors{};
  compressor.err = jpeg_std_error(&errors);
  errors.trace_level = -1;  // quiet about 16-bit tables
  jpeg_create_compress(&compressor);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &memory, &size);
  compressor.image_width = JDIMENSION(picture.width);
  compressor.image_height = JDIMENSION(picture.height);
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, FALSE);
  jpeg_start_compress(&compressor, TRUE);
  Bytes rgb(size_t(picture.width) * 3);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.bytes.data() + size_t(picture.height - 1 - y) * picture.stride;
    for (int32_t x = 0; x < picture.width; ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    JSAMPROW rows[1] = {rgb.data()};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  Bytes bytes(memory, memory + size);
  std::free(memory);
  return bytes;
}

const Segment* Find(const std::vector<Segment>& segments, uint8_t marker) {
  for (const Segment& segment : segments) {
    if (segment.marker == marker) return &segment;
  }
  return nullptr;
}

struct QuantTable {
  int precision_bits = 0;
  std::vector<int> entries;
};

std::vector<QuantTable> QuantTables(const std::vector<Segment>& segments) {
  std::vector<QuantTable> tables;
  for (const Segment& segment : segments) {
    if (segment.marker != 0xDB) continue;
    for (size_t at = 0; at < segment.payload.size();) {
      QuantTable table;
      const bool wide = (segment.payload[at] >> 4) != 0;
      table.precision_bits = wide ? 16 : 8;
      ++at;
      for (int i = 0; i < 64 && at < segment.payload.size(); ++i) {
        table.entries.push_back(wide ? segment.payload[at] << 8 | segment.payload[at + 1]
                                     : segment.payload[at]);
        at += wide ? 2 : 1;
      }
      tables.push_back(table);
    }
  }
  return tables;
}

class JpegEncoderTest : public ::testing::Test {
 protected:
  Bytes Encode(const EncodeBuffer& picture, uint32_t flags, const std::string& name = "~out.jpg") {
    const std::string path = folder_.Path(name);
    EXPECT_EQ(JpegEncode(path.c_str(), picture.bytes.data(), picture.width, picture.height,
                         picture.stride, flags),
              1);
    return test::ReadFileBytes(path);
  }
  test::TempFolder folder_;
};

// Orientation, channel order, stride, padding and every parameter at once:
// the file is byte for byte the one the plain RGB way gives.
TEST_F(JpegEncoderTest, WritesWhatLibjpegMakesOfTheRowsTopFirst) {
  for (const auto& [width, height] : {std::pair{13, 9}, std::pair{1, 1}, std::pair{64, 17}}) {
    const EncodeBuffer picture(width, height);
    for (uint32_t flags : {10u, 5u, 0u}) {
      EXPECT_EQ(Encode(picture, flags), ReferenceEncode(picture, JpegQualityOf(flags)))
          << width << "x" << height << " flags " << flags;
    }
  }
}

TEST_F(JpegEncoderTest, TopRowStaysOnTop) {
  EncodeBuffer picture(24, 32);
  for (int32_t y = 0; y < 32; ++y) {
    if (y < 8) picture.Paint(y, 255, 0, 0);
    else if (y >= 24) picture.Paint(y, 0, 0, 255);
    else picture.Paint(y, 255, 255, 255);
  }
  const Bytes file = Encode(picture, 10);
  const MemoryBlock block{file.data(), file.size()};
  ASSERT_EQ(JpegProbe(nullptr, &block, ""), 1);
  ASSERT_EQ(JpegWidth(), 24u);
  ASSERT_EQ(JpegHeight(), 32u);
  const size_t stride = DecodeStride(24, 24);
  Bytes rows(stride * 32);
  ASSERT_EQ(JpegDecode(rows.data(), stride, 0), 1);
  const uint8_t* top = rows.data() + 2 * stride + 3 * 12;
  const uint8_t* bottom = rows.data() + 29 * stride + 3 * 12;
  EXPECT_NEAR(top[2], 255, 4);  // red
  EXPECT_NEAR(top[0], 0, 4);
  EXPECT_NEAR(bottom[0], 255, 4);  // blue
  EXPECT_NEAR(bottom[2], 0, 4);
}

TEST_F(JpegEncoderTest, FlagsTenGiveTheLosslessestSequentialJfif) {
  const Bytes file = Encode(EncodeBuffer(40, 24), 10);
  const std::vector<Segment> segments = test::ReadSegments(file);

  const Segment* jfif = Find(segments, 0xE0);
  ASSERT_NE(jfif, nullptr);
  const Bytes want_jfif = {'J', 'F', 'I', 'F', 0, 1, 1, /*unit*/ 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(jfif->payload, want_jfif);

  const std::vector<QuantTable> tables = QuantTables(segments);
  ASSERT_EQ(tables.size(), 2u);
  for (const QuantTable& table : tables) {
    EXPECT_EQ(table.precision_bits, 8);
    EXPECT_EQ(table.entries, std::vector<int>(64, 1));
  }

  const Segment* frame = Find(segments, 0xC0);
  ASSERT_NE(frame, nullptr) << "baseline frame";
  const Bytes want_frame = {8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  EXPECT_EQ(frame->payload, want_frame);

  // The standard's example Huffman tables, not optimised ones.
  const Bytes luminance_dc = {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const Segment* huffman = Find(segments, 0xC4);
  ASSERT_NE(huffman, nullptr);
  EXPECT_EQ(Bytes(huffman->payload.begin(), huffman->payload.begin() + 17), luminance_dc);

  const std::vector<uint8_t> markers = test::AllMarkers(file);
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDA), 1) << "one scan";
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC4), 4) << "every table written";
  for (uint8_t marker : markers) {
    EXPECT_FALSE(marker == 0xDD || (marker >= 0xD0 && marker <= 0xD7)) << "restart marker";
    EXPECT_FALSE(marker == 0xC2) << "progressive frame";
  }
}

TEST_F(JpegEncoderTest, FlagsPickTheQuality) {
  const struct {
    uint32_t flags;
    uint8_t frame;
    int precision_bits;
    int first_luminance_entry;
  } cases[] = {
      {0, 0xC1, 16, 800},         // quality 0 acts as 1; entries above 255
      {0xFFFFFFFFu, 0xC1, 16, 800},  // negative acts as 0
      {1, 0xC1, 16, 80},
      {2, 0xC1, 16, 40},
      {3, 0xC0, 8, 27},
      {5, 0xC0, 8, 16},           // the example table unscaled
      {10, 0xC0, 8, 1},
      {11, 0xC0, 8, 1},
  };
  const EncodeBuffer picture(16, 16);
  for (const auto& c : cases) {
    const std::vector<Segment> segments = test::ReadSegments(Encode(picture, c.flags));
    EXPECT_NE(Find(segments, c.frame), nullptr) << "flags " << c.flags;
    const std::vector<QuantTable> tables = QuantTables(segments);
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(tables[0].precision_bits, c.precision_bits) << "flags " << c.flags;
    EXPECT_EQ(tables[0].entries[0], c.first_luminance_entry) << "flags " << c.flags;
  }
}

TEST_F(JpegEncoderTest, ReplacesAnExistingFileAndRefusesAMissingFolder) {
  ASSERT_TRUE(test::WriteFileBytes(folder_.Path("~out.jpg"), {'o', 'l', 'd'}));
  const Bytes file = Encode(EncodeBuffer(8, 8), 10);
  EXPECT_TRUE(test::HasJpegPrefix(file));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~out.jpg"});
  const EncodeBuffer picture(8, 8);
  const std::string missing = folder_.Path("none/~out.jpg");
  EXPECT_EQ(JpegEncode(missing.c_str(), picture.bytes.data(), 8, 8, picture.stride, 10), 0);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~out.jpg"});
}

TEST_F(JpegEncoderTest, RegistersOnceForTheJpegFormat) {
  InitEncoderList();
  EXPECT_EQ(RegisterJpegEncoder(), 1);
  EXPECT_EQ(RegisterJpegEncoder(), 1);
  const EncodeBuffer picture(8, 8);
  const std::string path = folder_.Path("~via_list.jpg");
  EXPECT_EQ(DispatchEncoder(path.c_str(), picture.bytes.data(), kJpegFormat, 8, 8, picture.stride, 10, {}), 1);
  EXPECT_EQ(test::ReadFileBytes(path), ReferenceEncode(picture, 100));
}

// A library error fails the encode after the library's own line on standard
// error, and leaves no partial file: the old file stays as it was and no
// temporary is left beside it.
TEST_F(JpegEncoderTest, LibraryErrorFailsTheEncodeAndLeavesNoPartialFile) {
  const std::string path = folder_.Path("~out.jpg");
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(test::WriteFileBytes(path, old));
  const EncodeBuffer wide(70000, 1);
  const EncodeBuffer empty(8, 8);
  const EncodeBuffer noisy(300, 300);
  struct Case {
    const EncodeBuffer& picture;
    int32_t height;
    bool small_files;  // files limited to 4 KiB, so that a write fails half-way
    const char* message;
  };
  const Case cases[] = {
      {wide, 1, false, "Maximum supported image dimension is 65500 pixels\n"},
      {empty, 0, false, "Empty JPEG image (DNL not supported)\n"},
      {noisy, 300, true, "Output file write error --- out of disk space?\n"},
  };
  for (const Case& c : cases) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    if (c.small_files) {
      const rlimit limit{4096, saved.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ::testing::internal::CaptureStderr();
    const int result = JpegEncode(path.c_str(), c.picture.bytes.data(), c.picture.width,
                                  c.height, c.picture.stride, 10);
    const std::string said = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0) << c.message;
    EXPECT_EQ(said, c.message);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~out.jpg"});
    EXPECT_EQ(test::ReadFileBytes(path), old);
  }
  // The encoder is as good as new afterwards.
  EXPECT_TRUE(test::HasJpegPrefix(Encode(EncodeBuffer(8, 8), 10)));
}

// A profile goes in at most 255 segments of 65519 bytes; a longer one (up to
// the 16 MiB carried) would wrap the one-byte segment count, so it is left out.
TEST(JpegIccSegmentsTest, AProfileFitsInAtMost255Segments) {
  EXPECT_FALSE(FitsJpegIccSegments(0));
  EXPECT_TRUE(FitsJpegIccSegments(1));
  EXPECT_TRUE(FitsJpegIccSegments(size_t{255} * 65519));
  EXPECT_FALSE(FitsJpegIccSegments(size_t{255} * 65519 + 1));
  EXPECT_FALSE(FitsJpegIccSegments(kMaxIccProfileSize));
}

}  // namespace
}  // namespace wt

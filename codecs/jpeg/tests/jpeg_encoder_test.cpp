#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include <jpeglib.h>

#include "tests/support/sink_file.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"
#include "tests/support/icc_test_profile.h"

namespace wt {
namespace {

using test::Bytes;
using test::Segment;

// A picture of blue, green, red pixels in the middle of a larger bitmap of
// noise, in either layout (opaque: alpha 255): what lies outside the view
// (its padding, the columns and rows around it) must not reach the file.
class TestPicture {
 public:
  TestPicture(int32_t width, int32_t height, PixelLayout format = kBgr8)
      : width_(width), height_(height) {
    bitmap_ = Bitmap::Create(width + 5, height + 3, format);
    std::mt19937 random(7);
    for (int32_t y = 0; y < bitmap_.height(); ++y) {
      for (size_t i = 0; i < bitmap_.stride(); ++i) bitmap_.Row(y)[i] = uint8_t(random());
    }
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        Paint(x, y, static_cast<uint8_t>(255 - x * y), static_cast<uint8_t>(y * 30),
              static_cast<uint8_t>(x * 20));
      }
    }
  }
  void Paint(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* pixel = bitmap_.Row(y + kTop) + size_t(x + kLeft) * size_t(View().bytes_per_pixel());
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
    if (View().layout == kBgra8) pixel[3] = 255;
  }
  void PaintRow(int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    for (int32_t x = 0; x < width_; ++x) Paint(x, y, red, green, blue);
  }
  BitmapView View() const { return bitmap_.View().Part({kLeft, kTop, width_, height_}); }

 private:
  static constexpr int32_t kLeft = 3;
  static constexpr int32_t kTop = 2;
  int32_t width_;
  int32_t height_;
  Bitmap bitmap_;
};

// The same picture as libjpeg gets it the plain way: red, green, blue rows,
// top row first, through its defaults with the quality, baseline not forced
// and every table written.
Bytes ReferenceEncode(const BitmapView& view, int quality) {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr errors{};
  compressor.err = jpeg_std_error(&errors);
  errors.trace_level = -1;  // quiet about 16-bit tables
  jpeg_create_compress(&compressor);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &memory, &size);
  compressor.image_width = JDIMENSION(view.width);
  compressor.image_height = JDIMENSION(view.height);
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, FALSE);
  jpeg_start_compress(&compressor, TRUE);
  Bytes rgb(size_t(view.width) * 3);
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) {
      const Colour colour = view.ColourAt(x, y);
      rgb[3 * x] = RedOf(colour);
      rgb[3 * x + 1] = GreenOf(colour);
      rgb[3 * x + 2] = BlueOf(colour);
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
  // Encodes into a committed ~out.jpg, as the driver does, and reads it back.
  Bytes Encode(const BitmapView& view, int quality, const PictureMetadata& metadata = {}) {
    const std::string path = folder_.Path("~out.jpg");
    testing::SinkFile file;
    EXPECT_TRUE(file.Open(path));
    const Status status = EncodeJpeg(view, metadata, file, quality);
    EXPECT_TRUE(status.ok()) << status.cause();
    EXPECT_TRUE(file.Commit());
    return test::ReadFileBytes(path);
  }
  test::TempFolder folder_;
};

// Orientation, channel order, stride, the view's place in its bitmap, either
// layout and every parameter at once: the file is byte for byte the one the
// plain RGB way gives.
TEST_F(JpegEncoderTest, WritesWhatLibjpegMakesOfTheRowsTopFirst) {
  for (PixelLayout format : {kBgr8, kBgra8}) {
    for (const auto& [width, height] : {std::pair{13, 9}, std::pair{1, 1}, std::pair{64, 17}}) {
      const TestPicture picture(width, height, format);
      for (int quality : {100, 50, 0}) {
        EXPECT_EQ(Encode(picture.View(), quality), ReferenceEncode(picture.View(), quality))
            << width << "x" << height << " quality " << quality << " bytes per pixel "
            << BytesPerPixel(format);
      }
    }
  }
}

// Stores `value` as pixel x's sample of `depth` bits (a packed layout),
// from the byte's most significant bit.
void PutPacked(uint8_t* row, int32_t x, int depth, unsigned value) {
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(depth);
  const unsigned shift = 8 - static_cast<unsigned>(depth) - bit % 8;
  row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | value << shift);
}

// A sample of a picture with edges in every channel.
uint8_t Pattern(int32_t x, int32_t y, int channel) {
  return static_cast<uint8_t>((x * 37 + y * 11 + channel * 71) & 0xFF);
}

// Every layout is written as it shows in 8 bits: the same file, byte for
// byte, as its 8-bit blue, green, red expansion gives; a grey source's
// coding takes 8-bit grey rows as they are, as it takes the same grey
// spelled out in three samples.
TEST_F(JpegEncoderTest, OtherLayoutsGiveTheFileOfTheirEightBitExpansion) {
  constexpr int32_t kWidth = 21;
  constexpr int32_t kHeight = 11;
  const std::vector<Rgba> palette = {MakeRgba(255, 255, 255, 255), MakeRgba(200, 40, 10, 255),
                                     MakeRgba(0, 90, 250, 255), MakeRgba(30, 30, 30, 255)};
  JpegCoding grey_coding;
  grey_coding.colour_space = JpegCoding::ColourSpace::kGrey;
  grey_coding.components = {JpegCoding::Component{}};
  grey_coding.quant_tables = {JpegCoding::QuantTable{}};
  grey_coding.quant_tables[0].values.fill(3);
  struct Case {
    const char* name;
    PixelLayout layout;
    const JpegCoding* coding;
    // Stores pixel (x, y) in the row and yields the colour it shows.
    Colour (*put)(uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>& palette);
    int32_t left = 0;  // the view starts this many pixels into the bitmap
  };
  const Case cases[] = {
      {"16-bit BGR, low bytes ignored", {Channels::kBgr, 16}, nullptr,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>&) {
         uint8_t* pixel = row + 6 * x;
         for (int c = 0; c < 3; ++c) {
           pixel[2 * c] = Pattern(x, y, c);
           pixel[2 * c + 1] = static_cast<uint8_t>(0xFF - Pattern(x, y, c));
         }
         return MakeColour(Pattern(x, y, 2), Pattern(x, y, 1), Pattern(x, y, 0));
       }},
      {"16-bit grey", {Channels::kGrey, 16}, nullptr,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>&) {
         row[2 * x] = Pattern(x, y, 0);
         row[2 * x + 1] = 0x80;
         return MakeColour(Pattern(x, y, 0), Pattern(x, y, 0), Pattern(x, y, 0));
       }},
      {"8-bit palette", {Channels::kPalette, 8}, nullptr,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>& entries) {
         const auto index = static_cast<size_t>(x + y) % entries.size();
         row[x] = static_cast<uint8_t>(index);
         return entries[index] & 0xFFFFFF;
       }},
      {"2-bit palette, from the third pixel", {Channels::kPalette, 2}, nullptr,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>& entries) {
         const auto index = static_cast<size_t>(x * y + x) % entries.size();
         PutPacked(row, x, 2, static_cast<unsigned>(index));
         return entries[index] & 0xFFFFFF;
       },
       3},
      {"1-bit grey, from the fifth pixel", {Channels::kGrey, 1}, nullptr,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>&) {
         const unsigned ink = (x + y) % 3 == 0 ? 0 : 1;
         PutPacked(row, x, 1, ink);
         return ink != 0 ? kWhite : Colour{0};
       },
       5},
      {"8-bit grey, a grey source's coding", kGrey8, &grey_coding,
       [](uint8_t* row, int32_t x, int32_t y, const std::vector<Rgba>&) {
         row[x] = Pattern(x, y, 0);
         return MakeColour(Pattern(x, y, 0), Pattern(x, y, 0), Pattern(x, y, 0));
       }},
  };
  for (const Case& c : cases) {
    Bitmap stored = Bitmap::Create(c.left + kWidth, kHeight, c.layout);
    Bitmap expanded = Bitmap::Create(kWidth, kHeight, kBgr8);
    stored.SetPalette(palette);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const Colour shown = c.put(stored.Row(y), c.left + x, y, palette);
        uint8_t* bgr = expanded.Row(y) + 3 * x;
        bgr[0] = BlueOf(shown);
        bgr[1] = GreenOf(shown);
        bgr[2] = RedOf(shown);
      }
    }
    // The pixels left of the view must not reach the file.
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < c.left; ++x) c.put(stored.Row(y), x, y + 1, palette);
    }
    const BitmapView view = stored.View().Part({c.left, 0, kWidth, kHeight});
    JpegWriteSettings settings;
    settings.quality = 90;
    settings.coding = c.coding;
    MemorySink got;
    MemorySink want;
    ASSERT_TRUE(EncodeJpeg(view, {}, got, settings).ok()) << c.name;
    ASSERT_TRUE(EncodeJpeg(expanded.View(), {}, want, settings).ok()) << c.name;
    EXPECT_EQ(got.bytes(), want.bytes()) << c.name;
  }
}

// Pixels with alpha are written as they show over the background: the
// colour under alpha 0 never reaches the file. One colour over the whole
// picture, so the decode gives it back within rounding.
TEST_F(JpegEncoderTest, AlphaIsFlattenedOverTheBackground) {
  struct Case {
    uint8_t alpha;
    Colour background;
    Colour shown;
  };
  const Colour hidden = MakeColour(200, 40, 10);
  const Case cases[] = {
      {0, kWhite, kWhite},
      {128, kWhite, MakeColour(227, 147, 132)},
      {255, kWhite, hidden},
      {0, MakeColour(0, 100, 50), MakeColour(0, 100, 50)},
      {128, MakeColour(0, 100, 50), MakeColour(100, 70, 30)},
  };
  for (const Case& c : cases) {
    Bitmap bitmap = Bitmap::Create(16, 16, kBgra8);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        uint8_t* p = bitmap.Row(y) + 4 * x;
        p[0] = BlueOf(hidden);
        p[1] = GreenOf(hidden);
        p[2] = RedOf(hidden);
        p[3] = c.alpha;
      }
    }
    const std::string path = folder_.Path("~flat.jpg");
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    JpegWriteSettings settings;
    settings.background = c.background;
    ASSERT_TRUE(EncodeJpeg(bitmap.View(), {}, file, settings).ok());
    ASSERT_TRUE(file.Commit());
    const Bytes bytes = test::ReadFileBytes(path);
    const Result<Picture> decoded = DecodeJpeg(MemorySource(bytes), Limits{});
    ASSERT_TRUE(decoded.ok());
    const Colour got = decoded.value().pixels.View().ColourAt(7, 7);
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.shown >> shift) & 0xFF), 2)
          << "alpha " << int(c.alpha) << " over " << std::hex << c.background << ": got " << got;
    }
  }
}

TEST_F(JpegEncoderTest, TopRowStaysOnTop) {
  TestPicture picture(24, 32);
  for (int32_t y = 0; y < 32; ++y) {
    if (y < 8) picture.PaintRow(y, 255, 0, 0);
    else if (y >= 24) picture.PaintRow(y, 0, 0, 255);
    else picture.PaintRow(y, 255, 255, 255);
  }
  const Bytes file = Encode(picture.View(), 100);
  const Result<Picture> decoded = DecodeJpeg(MemorySource(file), Limits{});
  ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
  const BitmapView view = decoded.value().pixels.View();
  ASSERT_EQ(view.width, 24);
  ASSERT_EQ(view.height, 32);
  const Colour top = view.ColourAt(12, 2);
  const Colour bottom = view.ColourAt(12, 29);
  EXPECT_NEAR(RedOf(top), 255, 4);
  EXPECT_NEAR(BlueOf(top), 0, 4);
  EXPECT_NEAR(BlueOf(bottom), 255, 4);
  EXPECT_NEAR(RedOf(bottom), 0, 4);
}

TEST_F(JpegEncoderTest, QualityHundredGivesTheLosslessestSequentialJfif) {
  const Bytes file = Encode(TestPicture(40, 24).View(), 100);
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

TEST_F(JpegEncoderTest, QualityPicksTheTables) {
  const struct {
    int quality;
    uint8_t frame;
    int precision_bits;
    int first_luminance_entry;
  } cases[] = {
      {0, 0xC1, 16, 800},         // quality 0 acts as 1; entries above 255
      {-1, 0xC1, 16, 800},        // and so does a negative one
      {10, 0xC1, 16, 80},
      {20, 0xC1, 16, 40},
      {30, 0xC0, 8, 27},
      {50, 0xC0, 8, 16},          // the example table unscaled
      {100, 0xC0, 8, 1},
      {110, 0xC0, 8, 1},
  };
  const TestPicture picture(16, 16);
  for (const auto& c : cases) {
    const std::vector<Segment> segments = test::ReadSegments(Encode(picture.View(), c.quality));
    EXPECT_NE(Find(segments, c.frame), nullptr) << "quality " << c.quality;
    const std::vector<QuantTable> tables = QuantTables(segments);
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(tables[0].precision_bits, c.precision_bits) << "quality " << c.quality;
    EXPECT_EQ(tables[0].entries[0], c.first_luminance_entry) << "quality " << c.quality;
  }
}

// What the picture carries goes into the file and comes back from it.
TEST_F(JpegEncoderTest, MetadataSurvivesTheRoundTrip) {
  PictureMetadata metadata;
  metadata.resolution = {Resolution::Unit::kPerInch, 300, 150};
  metadata.icc_profile = testing::MakeIccProfile("RGB ", 70000);  // two segments
  metadata.orientation = 6;
  const Result<Picture> decoded =
      DecodeJpeg(MemorySource(Encode(TestPicture(8, 8).View(), 100, metadata)), Limits{});
  ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
  EXPECT_EQ(decoded.value().metadata, metadata);
  EXPECT_TRUE(decoded.value().warnings.empty());
  // And a picture that carries nothing gets nothing beyond JFIF's defaults.
  const std::vector<Segment> plain = test::ReadSegments(Encode(TestPicture(8, 8).View(), 100));
  EXPECT_EQ(Find(plain, 0xE1), nullptr);
  EXPECT_EQ(Find(plain, 0xE2), nullptr);
}

TEST_F(JpegEncoderTest, ReplacesAnExistingFileOnlyOnCommit) {
  const std::string path = folder_.Path("~out.jpg");
  ASSERT_TRUE(test::WriteFileBytes(path, {'o', 'l', 'd'}));
  EXPECT_TRUE(test::HasJpegPrefix(Encode(TestPicture(8, 8).View(), 100)));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~out.jpg"});
  // Encoding into an output that is not open writes nothing.
  testing::SinkFile closed;
  EXPECT_EQ(EncodeJpeg(TestPicture(8, 8).View(), {}, closed, 100).code(),
            StatusCode::kWriteFailed);
}

// A library error fails the encode with the library's text as the cause and
// nothing on standard error; the caller does not commit, so no partial file
// is left: the old file stays as it was and no temporary beside it.
TEST_F(JpegEncoderTest, LibraryErrorFailsTheEncodeWithTheLibrarysText) {
  const std::string path = folder_.Path("~out.jpg");
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(test::WriteFileBytes(path, old));
  const TestPicture wide(70000, 1, kBgra8);
  const TestPicture eight(8, 8);
  BitmapView empty = eight.View();
  empty.height = 0;
  const TestPicture noisy(300, 300);
  struct Case {
    BitmapView view;
    bool small_files;  // files limited to 4 KiB, so that a write fails half-way
    StatusCode code;
    const char* cause;
  };
  const Case cases[] = {
      {wide.View(), false, StatusCode::kTooLarge,
       "JPEG: Maximum supported image dimension is 65500 pixels"},
      {empty, false, StatusCode::kWriteFailed, "JPEG: Empty JPEG image (DNL not supported)"},
      {noisy.View(), true, StatusCode::kWriteFailed,
       "JPEG: Output file write error --- out of disk space?"},
  };
  for (const Case& c : cases) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    if (c.small_files) {
      const rlimit limit{4096, saved.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    Status status;
    ::testing::internal::CaptureStderr();
    {
      testing::SinkFile file;
      ASSERT_TRUE(file.Open(path));
      status = EncodeJpeg(c.view, {}, file, 100);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(status.code(), c.code) << c.cause;
    EXPECT_EQ(status.cause(), c.cause);
    EXPECT_EQ(said, "");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"~out.jpg"});
    EXPECT_EQ(test::ReadFileBytes(path), old);
  }
  // The encoder is as good as new afterwards.
  EXPECT_TRUE(test::HasJpegPrefix(Encode(eight.View(), 100)));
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

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_library.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"

namespace wt {
namespace {

using test::Bytes;
using test::Coding;
using test::JpegFixture;
using test::Pixels;

constexpr uint8_t kUntouched = 0xA5;

Result<Picture> DecodeBytes(const Bytes& bytes, const Limits& limits = {}) {
  return DecodeJpeg(MemorySource(bytes), limits);
}

// Blue, green, red rows, or grey ones, back to the RGB pixels djpeg writes.
Pixels AsRgb(const Bitmap& bitmap) {
  Pixels pixels{static_cast<uint32_t>(bitmap.width()), static_cast<uint32_t>(bitmap.height()), 3,
                {}};
  const bool grey = bitmap.layout() == kGrey8;
  EXPECT_TRUE(grey || bitmap.layout() == kBgr8);
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    const uint8_t* row = bitmap.Row(y);
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      if (grey) {
        pixels.samples.insert(pixels.samples.end(), {row[x], row[x], row[x]});
      } else {
        pixels.samples.insert(pixels.samples.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      }
    }
  }
  return pixels;
}

// The decoder writes the row's pixels and nothing past them.
bool PaddingUntouched(const Bitmap& bitmap) {
  const size_t row_bytes = RowBytes(static_cast<uint32_t>(bitmap.width()), bitmap.layout());
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    for (size_t i = row_bytes; i < bitmap.stride(); ++i) {
      if (bitmap.Row(y)[i] != 0) return false;
    }
  }
  return true;
}

void ExpectSamePixels(const Pixels& got, const Pixels& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (size_t i = 0; i < want.samples.size(); ++i) {
    const size_t pixel = i / 3;
    ASSERT_EQ(got.samples[i], want.samples[i])
        << "pixel (" << pixel % want.width << ", " << pixel / want.width << ") channel " << i % 3;
  }
}

void ExpectRefused(const Result<Picture>& result, StatusCode code, const std::string& cause) {
  ASSERT_FALSE(result.ok()) << cause;
  EXPECT_EQ(result.status().code(), code) << result.status().cause();
  EXPECT_EQ(result.status().cause(), cause);
}

class JpegDecoderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_.Path(name);
    EXPECT_TRUE(test::WriteFileBytes(path, bytes));
    return path;
  }
  test::TempFolder folder_;
};

// ---- Pixels, checked against djpeg with the integer IDCT ----

class CorpusPixelsTest : public JpegDecoderTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(CorpusPixelsTest, MatchDjpeg) {
  if (!test::DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
  const std::string path = test::CorpusFile(GetParam());
  const std::optional<Pixels> want = test::DjpegPixels(path);
  const Result<Picture> got = DecodeBytes(test::ReadFileBytes(path));
  if (!want) {
    // Something the library cannot read is refused, never half-accepted.
    EXPECT_FALSE(got.ok());
    return;
  }
  ASSERT_TRUE(got.ok()) << got.status().cause();
  const Picture& picture = got.value();
  EXPECT_EQ(picture.pixels.layout(), kBgr8);
  EXPECT_TRUE(picture.warnings.empty());
  ExpectSamePixels(AsRgb(picture.pixels), *want);
  EXPECT_TRUE(PaddingUntouched(picture.pixels));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPixelsTest,
                         ::testing::Values("testorig.jpg", "testimgint.jpg", "testimgari.jpg"));

TEST_F(JpegDecoderTest, TwelveBitFileIsRefusedAsUnsupported) {
  ExpectRefused(DecodeBytes(test::ReadFileBytes(test::CorpusFile("monkey12.jpg"))),
                StatusCode::kUnsupported, "JPEG: Unsupported JPEG data precision 12");
}

struct Variant {
  const char* name;
  JpegFixture fixture;
};

class VariantPixelsTest : public JpegDecoderTest,
                          public ::testing::WithParamInterface<Variant> {};

TEST_P(VariantPixelsTest, MatchDjpeg) {
  if (!test::DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
  const Bytes bytes = test::MakeJpeg(GetParam().fixture);
  const std::optional<Pixels> want = test::DjpegPixels(Write("variant.jpg", bytes));
  ASSERT_TRUE(want.has_value());
  const Result<Picture> got = DecodeBytes(bytes);
  ASSERT_TRUE(got.ok()) << got.status().cause();
  EXPECT_TRUE(got.value().warnings.empty());
  ExpectSamePixels(AsRgb(got.value().pixels), *want);
  EXPECT_TRUE(PaddingUntouched(got.value().pixels));
}

JpegFixture Sampled(int h, int v, Coding coding = Coding::kBaseline) {
  JpegFixture fixture;
  fixture.luma_h = h;
  fixture.luma_v = v;
  fixture.coding = coding;
  return fixture;
}

JpegFixture Grey(Coding coding) {
  JpegFixture fixture;
  fixture.components = 1;
  fixture.coding = coding;
  return fixture;
}

JpegFixture WithRestarts() {
  JpegFixture fixture;
  fixture.restart_rows = 1;
  return fixture;
}

JpegFixture OnePixel() {
  JpegFixture fixture;
  fixture.width = 1;
  fixture.height = 1;
  return fixture;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, VariantPixelsTest,
    ::testing::Values(Variant{"baseline_420", Sampled(2, 2)},
                      Variant{"baseline_422", Sampled(2, 1)},
                      Variant{"baseline_444", Sampled(1, 1)},
                      Variant{"progressive_420", Sampled(2, 2, Coding::kProgressive)},
                      Variant{"progressive_444", Sampled(1, 1, Coding::kProgressive)},
                      Variant{"arithmetic", Sampled(2, 2, Coding::kArithmetic)},
                      Variant{"grey_baseline", Grey(Coding::kBaseline)},
                      Variant{"grey_progressive", Grey(Coding::kProgressive)},
                      Variant{"restart_markers", WithRestarts()},
                      Variant{"one_pixel", OnePixel()}),
    [](const auto& info) { return std::string(info.param.name); });

// One component is held one byte a pixel, every other three; the memory
// limit counts the bits held, so a grey picture three times the pixels a
// colour one may have still fits.
TEST_F(JpegDecoderTest, GreyIsHeldAsOneBytePerPixelAndCountedSo) {
  JpegFixture grey = Grey(Coding::kBaseline);
  JpegFixture colour;
  grey.width = colour.width = 64;
  grey.height = colour.height = 64;
  Limits limits;
  limits.pixel_memory = PictureMemoryNeed(64, 64, 8);
  const Result<Picture> got = DecodeBytes(test::MakeJpeg(grey), limits);
  ASSERT_TRUE(got.ok()) << got.status().cause();
  EXPECT_EQ(got.value().pixels.layout(), kGrey8);
  EXPECT_EQ(got.value().pixels.stride(), 64u);
  ExpectRefused(DecodeBytes(test::MakeJpeg(colour), limits), StatusCode::kTooLarge,
                "64 × 64 is beyond the memory limit");
}

// ---- Damaged data and the library's other warnings ----

// A file cut inside its compressed data still decodes to its last row, with
// the library's filling where the data are missing: the same rows djpeg makes
// of the cut file, which it writes with a premature-end warning.
TEST_F(JpegDecoderTest, FileCutInsideItsDataDecodesEveryRowWithOneDamagedWarning) {
  if (!test::DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
  const auto sized = [](JpegFixture fixture, uint32_t width, uint32_t height) {
    fixture.width = width;
    fixture.height = height;
    return fixture;
  };
  // The last two wide and tall enough that the rows past the data are
  // copied rather than decoded.
  for (const JpegFixture& fixture :
       {sized(Sampled(2, 2, Coding::kBaseline), 120, 96),
        sized(Sampled(2, 2, Coding::kProgressive), 120, 96),
        sized(Grey(Coding::kProgressive), 120, 96),
        sized(Sampled(2, 2, Coding::kBaseline), 1030, 300),
        sized(Grey(Coding::kBaseline), 1030, 300)}) {
    Bytes bytes = test::MakeJpeg(fixture);
    bytes.resize(bytes.size() * (fixture.height > 100 ? 1 : 2) / 3);
    ASSERT_FALSE(test::ReadSegments(bytes).empty());
    ASSERT_EQ(test::ReadSegments(bytes).back().marker, 0xDA);  // markers whole
    const std::optional<Pixels> want = test::DjpegPixels(Write("cut.jpg", bytes));
    ASSERT_TRUE(want.has_value());
    const Result<Picture> got = DecodeBytes(bytes);
    ASSERT_TRUE(got.ok()) << got.status().cause();
    ExpectSamePixels(AsRgb(got.value().pixels), *want);
    // Once, though the library hears of the end at every later request.
    EXPECT_EQ(got.value().warnings, std::vector<std::string>{kJpegDamagedWarning});
  }
}

size_t MarkerAt(const Bytes& bytes, uint8_t marker) {
  for (size_t at = 2; at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xFF && bytes[at + 1] == marker) return at;
  }
  ADD_FAILURE() << "no marker " << int(marker);
  return 0;
}

// A notice that is not about missing data leaves the pixels whole: the
// warning is the library's own text, never the damaged one.
TEST_F(JpegDecoderTest, OtherWarningsGiveTheLibrarysTextAndTheCleanPixels) {
  const Bytes clean = test::MakeJpeg(JpegFixture{});
  Bytes jfif_201 = clean;
  const size_t app0 = MarkerAt(jfif_201, 0xE0);
  ASSERT_EQ(jfif_201[app0 + 4], 'J');
  jfif_201[app0 + 9] = 2;  // major version
  jfif_201[app0 + 10] = 1;
  Bytes stray_bytes = clean;
  const size_t frame = MarkerAt(stray_bytes, 0xC0);
  stray_bytes.insert(stray_bytes.begin() + static_cast<long>(frame), {0x12, 0x34, 0x56});
  const struct {
    const char* name;
    Bytes bytes;
    const char* warning;
  } cases[] = {
      {"JFIF 2.01", jfif_201, "Warning: unknown JFIF revision number 2.01"},
      {"3 stray bytes before the frame header", stray_bytes,
       "Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"},
  };
  const Result<Picture> want = DecodeBytes(clean);
  ASSERT_TRUE(want.ok());
  EXPECT_TRUE(want.value().warnings.empty());
  for (const auto& c : cases) {
    const Result<Picture> got = DecodeBytes(c.bytes);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.status().cause();
    EXPECT_EQ(got.value().warnings, std::vector<std::string>{c.warning}) << c.name;
    ExpectSamePixels(AsRgb(got.value().pixels), AsRgb(want.value().pixels));
  }
}

// Stray bytes before every segment, each run of another length, then a cut:
// the list stops growing at its bound, and the damaged warning still comes.
TEST_F(JpegDecoderTest, WarningsAreBoundedButTheDamagedOneIsKept) {
  const Bytes clean = test::MakeJpeg(JpegFixture{});
  const std::vector<test::Segment> segments = test::ReadSegments(clean);
  ASSERT_GT(segments.size(), kJpegMaxWarnings);
  Bytes bytes(clean.begin(), clean.begin() + 2);
  size_t at = 2;
  for (size_t i = 0; i < segments.size(); ++i) {
    bytes.insert(bytes.end(), i + 1, 0x00);
    const size_t length = 2 + 2 + segments[i].payload.size();
    bytes.insert(bytes.end(), clean.begin() + long(at), clean.begin() + long(at + length));
    at += length;
  }
  bytes.insert(bytes.end(), clean.begin() + long(at), clean.begin() + long(at + (clean.size() - at) / 2));
  const Result<Picture> got = DecodeBytes(bytes);
  ASSERT_TRUE(got.ok()) << got.status().cause();
  const std::vector<std::string>& warnings = got.value().warnings;
  ASSERT_EQ(warnings.size(), kJpegMaxWarnings + 1);
  EXPECT_EQ(warnings.front(), "Corrupt JPEG data: 1 extraneous bytes before marker 0xe0");
  EXPECT_EQ(warnings.back(), kJpegDamagedWarning);
}

// ---- Four components ----

struct CmykCase {
  const char* name;
  bool ycck;
  bool adobe_marker;
};

class CmykTest : public JpegDecoderTest, public ::testing::WithParamInterface<CmykCase> {};

// Flat 16 × 16 tiles of known inks survive quality 100 almost exactly, so the
// RGB of each tile's centre is the conversion of its inks.
TEST_P(CmykTest, ConvertsInksToRgb) {
  const CmykCase& param = GetParam();
  const uint8_t inks[][4] = {{0, 0, 0, 0},     {255, 0, 0, 0},     {0, 255, 0, 0},
                             {0, 0, 255, 0},   {0, 0, 0, 255},     {64, 128, 192, 32},
                             {200, 30, 90, 100}, {10, 250, 10, 0}};
  constexpr int kTile = 16;
  constexpr int kTiles = 8;
  Pixels samples{kTile * kTiles, kTile, 4, {}};
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile * kTiles; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t ink = inks[x / kTile][c];
        // Adobe-marked files carry 255 for no ink.
        samples.samples.push_back(param.adobe_marker ? 255 - ink : ink);
      }
    }
  }
  JpegFixture settings;
  settings.components = 4;
  settings.quality = 100;
  settings.ycck = param.ycck;
  settings.adobe_marker = param.adobe_marker;
  const Result<Picture> got = DecodeBytes(test::CompressSamples(samples, settings));
  ASSERT_TRUE(got.ok()) << got.status().cause();
  EXPECT_TRUE(PaddingUntouched(got.value().pixels));
  const Pixels rgb = AsRgb(got.value().pixels);
  for (int tile = 0; tile < kTiles; ++tile) {
    const uint8_t* ink = inks[tile];
    const uint8_t* pixel = rgb.samples.data() + 3 * (kTile / 2 * rgb.width + tile * kTile + kTile / 2);
    for (int c = 0; c < 3; ++c) {
      const double want = (255.0 - ink[c]) * (255.0 - ink[3]) / 255.0;
      EXPECT_NEAR(pixel[c], want, 3.0) << "tile " << tile << " channel " << c;
    }
  }
  // No ink is pure white, so a CMYK margin trims.
  EXPECT_EQ(rgb.samples[0], 255);
  EXPECT_EQ(rgb.samples[1], 255);
  EXPECT_EQ(rgb.samples[2], 255);
}

INSTANTIATE_TEST_SUITE_P(FourComponents, CmykTest,
                         ::testing::Values(CmykCase{"adobe_cmyk", false, true},
                                           CmykCase{"adobe_ycck", true, true},
                                           CmykCase{"plain_cmyk", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy for a libjpeg that cannot deliver blue, green, red itself.
TEST(JpegRowWriterTest, RgbCopyWritesBlueGreenRedAndNothingMore) {
  const uint8_t samples[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t target[10];
  std::memset(target, kUntouched, sizeof target);
  JpegCopyRow(samples, target, 3);
  const uint8_t want[] = {3, 2, 1, 6, 5, 4, 9, 8, 7, kUntouched};
  EXPECT_EQ(0, std::memcmp(target, want, sizeof want));
}

TEST(JpegRowWriterTest, CmykConversionRoundsEveryInkPair) {
  // Every (ink, black) pair, as the Adobe-inverted samples carry them.
  std::vector<uint8_t> samples;
  for (int ink = 0; ink < 256; ++ink) {
    for (int black = 0; black < 256; ++black) {
      samples.insert(samples.end(), {uint8_t(ink), uint8_t(ink), uint8_t(ink), uint8_t(black)});
    }
  }
  std::vector<uint8_t> inverted(256 * 256 * 3), plain(256 * 256 * 3);
  JpegCopyAdobeCmykRow(samples.data(), inverted.data(), 256 * 256);
  for (uint8_t& sample : samples) sample = static_cast<uint8_t>(255 - sample);
  JpegCopyPlainCmykRow(samples.data(), plain.data(), 256 * 256);
  for (int ink = 0; ink < 256; ++ink) {
    for (int black = 0; black < 256; ++black) {
      const size_t at = 3 * size_t(ink * 256 + black);
      const auto want = static_cast<uint8_t>(std::lround(ink * black / 255.0));
      ASSERT_EQ(inverted[at], want) << ink << " " << black;
      ASSERT_EQ(plain[at], want) << ink << " " << black;
    }
  }
}

// ---- Refusals ----

TEST_F(JpegDecoderTest, RefusesWhatIsNotAnAcceptableJpegWithItsCause) {
  JpegFixture two_components;
  two_components.components = 2;
  two_components.luma_h = two_components.luma_v = 1;
  Bytes only_tables = test::MakeJpeg(JpegFixture{});
  // Up to the start of frame: tables without an image.
  only_tables.resize(MarkerAt(only_tables, 0xC0));
  only_tables.insert(only_tables.end(), {0xFF, 0xD9});
  const struct {
    const char* name;
    Bytes bytes;
    StatusCode code;
    const char* cause;
  } cases[] = {
      {"empty", {}, StatusCode::kUnknownFormat, "not a JPEG file"},
      {"one byte", {0xFF}, StatusCode::kUnknownFormat, "not a JPEG file"},
      {"png signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, StatusCode::kUnknownFormat,
       "not a JPEG file"},
      {"start of image only", {0xFF, 0xD8}, StatusCode::kDamaged,
       "JPEG: JPEG datastream contains no image"},
      {"tables without an image", only_tables, StatusCode::kDamaged,
       "JPEG: JPEG datastream contains no image"},
      {"two components", test::MakeJpeg(two_components), StatusCode::kUnsupported,
       "JPEG: pictures of 2 components are not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(DecodeBytes(c.bytes), c.code, c.cause);
  }
}

TEST_F(JpegDecoderTest, PictureBeyondTheMemoryLimitIsRefused) {
  JpegFixture fixture;
  fixture.width = 400;
  fixture.height = 300;
  const Bytes bytes = test::MakeJpeg(fixture);
  Limits limits;
  limits.pixel_memory = PictureMemoryNeed(400, 300, 24) - 1;
  ExpectRefused(DecodeBytes(bytes, limits), StatusCode::kTooLarge,
                "400 × 300 is beyond the memory limit");
  limits.pixel_memory = PictureMemoryNeed(400, 300, 24);
  EXPECT_TRUE(DecodeBytes(bytes, limits).ok());
}

// A file that delivers fewer bytes than its length said is refused, so the
// library never sees bytes that were not read.
TEST_F(JpegDecoderTest, FileThatShrinksWhileBeingReadIsRefused) {
  class Shrinking final : public ByteSource {
   public:
    explicit Shrinking(Bytes bytes) : claimed_(bytes.size()), bytes_(std::move(bytes)) {
      bytes_.resize(bytes_.size() / 2);
    }
    uint64_t Size() const override { return claimed_; }
    bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override {
      return MemorySource(bytes_).ReadAt(offset, dest, length);
    }

   private:
    size_t claimed_;
    Bytes bytes_;
  };
  ExpectRefused(DecodeJpeg(Shrinking(test::MakeJpeg(JpegFixture{})), Limits{}),
                StatusCode::kDamaged, "JPEG: the file could not be read whole");
}

TEST_F(JpegDecoderTest, SourceNotInMemoryDecodesTheSame) {
  const Bytes bytes = test::MakeJpeg(JpegFixture{});
  const Result<Picture> from_memory = DecodeBytes(bytes);
  const Result<Picture> copied = DecodeJpeg(test::CopyingSource(bytes), Limits{});
  ASSERT_TRUE(from_memory.ok());
  ASSERT_TRUE(copied.ok());
  ExpectSamePixels(AsRgb(copied.value().pixels), AsRgb(from_memory.value().pixels));
}

// A picture followed by gigabytes (a hole in a sparse file) costs what the
// library reads of it: the picture, up to its end-of-image marker. A file
// longer than the memory limit is refused before any of it is read.
TEST_F(JpegDecoderTest, OnlyWhatTheLibraryAsksForIsRead) {
  class Padded final : public ByteSource {
   public:
    Padded(Bytes bytes, uint64_t claimed) : bytes_(std::move(bytes)), claimed_(claimed) {}
    uint64_t Size() const override { return claimed_; }
    bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override {
      if (!Holds(offset, length)) return false;
      for (size_t i = 0; i < length; ++i) {
        dest[i] = offset + i < bytes_.size() ? bytes_[static_cast<size_t>(offset + i)] : 0;
      }
      read_ += length;
      return true;
    }
    uint64_t read() const { return read_; }

   private:
    Bytes bytes_;
    uint64_t claimed_;
    mutable uint64_t read_ = 0;
  };
  const Padded padded(test::MakeJpeg(JpegFixture{}), uint64_t{3} << 30);
  Limits roomy;
  roomy.pixel_memory = uint64_t{4} << 30;
  const Result<Picture> decoded = DecodeJpeg(padded, roomy);
  ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
  EXPECT_EQ(decoded.value().pixels.width(), static_cast<int32_t>(JpegFixture{}.width));
  EXPECT_LT(padded.read(), uint64_t{1} << 20);

  // Trailing bytes make the file, not the picture, larger than the limit.
  Bytes trailed = test::MakeJpeg(JpegFixture{});
  trailed.resize(trailed.size() + 100000);
  ASSERT_LT(PictureMemoryNeed(JpegFixture{}.width, JpegFixture{}.height, 24), trailed.size());
  Limits limits;
  limits.pixel_memory = trailed.size() - 1;
  ExpectRefused(DecodeBytes(trailed, limits), StatusCode::kTooLarge,
                "JPEG: the file is larger than the memory limit");
  limits.pixel_memory = trailed.size();
  EXPECT_TRUE(DecodeBytes(trailed, limits).ok());
}

// ---- Errors while decoding, and endless scans ----

// A second scan after a single-scan picture is a library error, met when
// the decode finishes the picture.
Bytes WithExtraScan(Bytes bytes) {
  const std::vector<test::Segment> segments = test::ReadSegments(bytes);
  const test::Segment& scan = segments.back();
  Bytes extra = {0xFF, 0xDA, uint8_t((scan.payload.size() + 2) >> 8),
                 uint8_t(scan.payload.size() + 2)};
  extra.insert(extra.end(), scan.payload.begin(), scan.payload.end());
  extra.insert(extra.end(), 64, 0x00);
  bytes.insert(bytes.end() - 2, extra.begin(), extra.end());
  return bytes;
}

TEST_F(JpegDecoderTest, LibraryErrorWhileDecodingFailsWithTheLibrarysText) {
  ExpectRefused(DecodeBytes(WithExtraScan(test::MakeJpeg(JpegFixture{}))), StatusCode::kDamaged,
                "JPEG: Didn't expect more than one scan");
}

// The last scan of a progressive file, repeated: each repeat is only a
// warning to the library, but each costs a pass over the picture.
Bytes WithRepeatedLastScan(const Bytes& bytes, int repeats) {
  size_t last_scan = 0;
  for (size_t at = 2; at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xFF && bytes[at + 1] == 0xDA) last_scan = at;
  }
  const Bytes scan(bytes.begin() + static_cast<long>(last_scan), bytes.end() - 2);
  Bytes out(bytes.begin(), bytes.end() - 2);
  for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST_F(JpegDecoderTest, ProgressiveFileWithEndlessScansIsRefused) {
  const Bytes progressive = test::MakeJpeg(Sampled(2, 2, Coding::kProgressive));
  const Bytes many = WithRepeatedLastScan(progressive, 100);
  EXPECT_TRUE(DecodeBytes(many).ok());
  const auto start = std::chrono::steady_clock::now();
  ExpectRefused(DecodeBytes(WithRepeatedLastScan(progressive, kJpegMaxScans)),
                StatusCode::kTooLarge, "JPEG: Progressive JPEG file holds more than 500 scans");
  RecordProperty("refusal_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count()));
  // The budget comes with the limits: one that allows the minimum refuses
  // the file that the default took.
  Limits tight;
  tight.jpeg_scan_budget = 1;
  ExpectRefused(DecodeBytes(many, tight), StatusCode::kTooLarge,
                "JPEG: Progressive JPEG file holds more than 32 scans");
}

// Each scan is a pass over the picture: large pictures get fewer of them.
TEST(JpegScanLimitTest, ShrinksWithThePictureBetweenItsBounds) {
  const uint64_t budget = Limits{}.jpeg_scan_budget;
  const struct {
    uint32_t width, height;
    int scans;
  } cases[] = {
      {0, 0, kJpegMaxScans},          {1, 1, kJpegMaxScans},
      {2000, 2000, kJpegMaxScans},    {4000, 3000, 357},
      {10000, 10000, 42},             {30000, 30000, kJpegMinScans},
      {65535, 65535, kJpegMinScans},  {0xFFFFFFFF, 0xFFFFFFFF, kJpegMinScans},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JpegScanLimit(c.width, c.height, budget), c.scans) << c.width << "x" << c.height;
  }
  EXPECT_EQ(JpegScanLimit(1000, 1000, budget / 40), 107);
}

// Each decode has its own context: decodes on several threads at once,
// failing and damaged ones among them, give what one alone gives.
TEST_F(JpegDecoderTest, DecodesOnSeveralThreadsShareNothing) {
  JpegFixture large = Sampled(2, 2, Coding::kProgressive);
  large.width = 160;
  large.height = 120;
  Bytes cut = test::MakeJpeg(large);
  cut.resize(cut.size() / 2);
  const Bytes inputs[] = {test::MakeJpeg(JpegFixture{}), cut,
                          WithExtraScan(test::MakeJpeg(JpegFixture{})),
                          test::MakeJpeg(Grey(Coding::kProgressive))};
  struct Alone {
    bool ok;
    Bytes pixels;
    std::vector<std::string> warnings;
  };
  const auto decode = [](const Bytes& bytes) {
    const Result<Picture> result = DecodeBytes(bytes);
    if (!result.ok()) return Alone{false, {}, {result.status().cause()}};
    const Bitmap& bitmap = result.value().pixels;
    const uint8_t* start = bitmap.Row(0);
    return Alone{true, Bytes(start, start + bitmap.stride() * size_t(bitmap.height())),
                 result.value().warnings};
  };
  std::vector<Alone> want;
  for (const Bytes& input : inputs) want.push_back(decode(input));
  std::vector<Alone> got(4 * std::size(inputs));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) got[i] = decode(inputs[i % std::size(inputs)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < got.size(); ++i) {
    const Alone& alone = want[i % std::size(inputs)];
    EXPECT_EQ(got[i].ok, alone.ok) << i;
    EXPECT_EQ(got[i].pixels, alone.pixels) << i;
    EXPECT_EQ(got[i].warnings, alone.warnings) << i;
  }
}

}  // namespace
}  // namespace wt

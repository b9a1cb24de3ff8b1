#include "codecs/jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_row_writer.h"
#include "codecs/jpeg/jpeg_scan_limit.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"
#include "image/file_ptr.h"
#include "image/image_loading.h"
#include "image/image_table.h"
#include "image/memory_limit.h"

namespace wt {
namespace {

using test::Bytes;
using test::Coding;
using test::JpegFixture;
using test::Picture;

constexpr uint8_t kUntouched = 0xA5;

// What the decoder made of one file: the probe's result and, after an
// accepting probe, the rows of a DecodeBuffer whose padding was preset.
struct Decoded {
  int probe = 0;
  int decode = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t stride = 0;
  Bytes buffer;

  // Blue, green, red rows back to the RGB pixels djpeg writes.
  Picture AsRgb() const {
    Picture picture{width, height, 3, {}};
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = buffer.data() + y * stride;
      for (uint32_t x = 0; x < width; ++x) {
        picture.samples.insert(picture.samples.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      }
    }
    return picture;
  }
  bool PaddingUntouched() const {
    for (uint32_t y = 0; y < height; ++y) {
      for (size_t i = size_t{width} * 3; i < stride; ++i) {
        if (buffer[y * stride + i] != kUntouched) return false;
      }
    }
    return true;
  }
};

Decoded DecodeAfterProbe(int probe) {
  Decoded decoded;
  decoded.probe = probe;
  if (probe == 0) return decoded;
  decoded.width = JpegWidth();
  decoded.height = JpegHeight();
  decoded.stride = DecodeStride(decoded.width, 24);
  decoded.buffer.assign(decoded.stride * decoded.height, kUntouched);
  decoded.decode = JpegDecode(decoded.buffer.data(), decoded.stride, 0);
  return decoded;
}

Decoded DecodeFile(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) ADD_FAILURE() << "cannot open " << path;
  return DecodeAfterProbe(file ? JpegProbe(file.get(), nullptr, path.c_str()) : 0);
}

void ExpectSamePixels(const Picture& got, const Picture& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (size_t i = 0; i < want.samples.size(); ++i) {
    const size_t pixel = i / 3;
    ASSERT_EQ(got.samples[i], want.samples[i])
        << "pixel (" << pixel % want.width << ", " << pixel / want.width << ") channel " << i % 3;
  }
}

class JpegDecoderTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPixelMemoryLimit(0); }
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
  const std::optional<Picture> want = test::DjpegPixels(path);
  const Decoded got = DecodeFile(path);
  if (!want) {
    // Something the library cannot read is refused, never half-accepted.
    EXPECT_EQ(got.probe, 0);
    return;
  }
  ASSERT_EQ(got.probe, 1);
  EXPECT_EQ(got.decode, 1);
  ExpectSamePixels(got.AsRgb(), *want);
  EXPECT_TRUE(got.PaddingUntouched());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPixelsTest,
                         ::testing::Values("testorig.jpg", "testimgint.jpg", "testimgari.jpg"));

TEST_F(JpegDecoderTest, TwelveBitFileIsRefused) {
  EXPECT_EQ(DecodeFile(test::CorpusFile("monkey12.jpg")).probe, 0);
}

struct Variant {
  const char* name;
  JpegFixture fixture;
};

class VariantPixelsTest : public JpegDecoderTest,
                          public ::testing::WithParamInterface<Variant> {};

TEST_P(VariantPixelsTest, MatchDjpeg) {
  if (!test::DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
  const std::string path = Write("variant.jpg", test::MakeJpeg(GetParam().fixture));
  const std::optional<Picture> want = test::DjpegPixels(path);
  ASSERT_TRUE(want.has_value());
  const Decoded got = DecodeFile(path);
  ASSERT_EQ(got.probe, 1);
  EXPECT_EQ(got.decode, 1);
  ExpectSamePixels(got.AsRgb(), *want);
  EXPECT_TRUE(got.PaddingUntouched());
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

TEST_F(JpegDecoderTest, GreyComesOutAsThreeEqualChannels) {
  const Decoded got = DecodeFile(Write("grey.jpg", test::MakeJpeg(Grey(Coding::kBaseline))));
  ASSERT_EQ(got.probe, 1);
  const Picture rgb = got.AsRgb();
  for (size_t i = 0; i < rgb.samples.size(); i += 3) {
    ASSERT_EQ(rgb.samples[i], rgb.samples[i + 1]);
    ASSERT_EQ(rgb.samples[i], rgb.samples[i + 2]);
  }
}

// A file cut inside its compressed data still decodes to its last row, with
// the library's filling where the data are missing: the same rows djpeg makes
// of the cut file, which it writes with a premature-end warning.
TEST_F(JpegDecoderTest, FileCutInsideItsDataDecodesEveryRow) {
  if (!test::DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
  for (Coding coding : {Coding::kBaseline, Coding::kProgressive}) {
    JpegFixture fixture = Sampled(2, 2, coding);
    fixture.width = 120;
    fixture.height = 96;
    Bytes bytes = test::MakeJpeg(fixture);
    bytes.resize(bytes.size() * 2 / 3);
    ASSERT_FALSE(test::ReadSegments(bytes).empty());
    ASSERT_EQ(test::ReadSegments(bytes).back().marker, 0xDA);  // markers whole
    const std::string path = Write("cut.jpg", bytes);
    const std::optional<Picture> want = test::DjpegPixels(path);
    ASSERT_TRUE(want.has_value());
    const uint32_t damaged = JpegDamagedPictures();
    const Decoded got = DecodeFile(path);
    ASSERT_EQ(got.probe, 1);
    EXPECT_EQ(got.decode, 1);
    ExpectSamePixels(got.AsRgb(), *want);
    // Counted as damaged; the whole file is not.
    EXPECT_EQ(JpegDamagedPictures(), damaged + 1);
    EXPECT_EQ(DecodeFile(Write("whole.jpg", test::MakeJpeg(fixture))).decode, 1);
    EXPECT_EQ(JpegDamagedPictures(), damaged + 1);
  }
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
  Picture samples{kTile * kTiles, kTile, 4, {}};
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
  const Decoded got = DecodeFile(Write("cmyk.jpg", test::CompressSamples(samples, settings)));
  ASSERT_EQ(got.probe, 1);
  EXPECT_EQ(got.decode, 1);
  EXPECT_TRUE(got.PaddingUntouched());
  const Picture rgb = got.AsRgb();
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

// ---- Refusals and the probe's contract ----

TEST_F(JpegDecoderTest, RefusesWhatIsNotAnAcceptableJpeg) {
  JpegFixture two_components;
  two_components.components = 2;
  two_components.luma_h = two_components.luma_v = 1;
  Bytes only_tables = test::MakeJpeg(JpegFixture{});
  // Up to the start of frame: tables without an image.
  for (size_t at = 2; at + 1 < only_tables.size(); ++at) {
    if (only_tables[at] == 0xFF && only_tables[at + 1] == 0xC0) {
      only_tables.resize(at);
      break;
    }
  }
  only_tables.insert(only_tables.end(), {0xFF, 0xD9});
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"start of image only", {0xFF, 0xD8}},
      {"png signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"tables without an image", only_tables},
      {"two components", test::MakeJpeg(two_components)},
  };
  const uint32_t width_before = JpegWidth();
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeFile(Write("refused", c.bytes)).probe, 0) << c.name;
    EXPECT_EQ(JpegDecode(nullptr, 0, 0), 0) << c.name << ": nothing is held";
  }
  EXPECT_EQ(JpegWidth(), width_before);
}

TEST_F(JpegDecoderTest, PictureBeyondTheMemoryLimitIsRefusedAtTheProbe) {
  JpegFixture fixture;
  fixture.width = 400;
  fixture.height = 300;
  const std::string path = Write("big.jpg", test::MakeJpeg(fixture));
  SetPixelMemoryLimit(PictureMemoryNeed(400, 300, 24) - 1);
  EXPECT_EQ(DecodeFile(path).probe, 0);
  SetPixelMemoryLimit(PictureMemoryNeed(400, 300, 24));
  EXPECT_EQ(DecodeFile(path).decode, 1);
}

// The probe reads the file once; a file that delivers fewer bytes than its
// length said is refused, so the library never sees bytes that were not read.
TEST_F(JpegDecoderTest, FileThatShrinksWhileBeingReadIsRefused) {
  struct Shrinking {
    Bytes bytes;
    size_t claimed = 0;
    size_t at = 0;
  };
  Shrinking shrinking{test::MakeJpeg(JpegFixture{}), 0, 0};
  shrinking.claimed = shrinking.bytes.size();
  shrinking.bytes.resize(shrinking.bytes.size() / 2);
  cookie_io_functions_t functions{};
  functions.read = [](void* cookie, char* out, size_t size) -> ssize_t {
    auto* s = static_cast<Shrinking*>(cookie);
    const size_t n = std::min(size, s->bytes.size() - std::min(s->at, s->bytes.size()));
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
  };
  functions.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    auto* s = static_cast<Shrinking*>(cookie);
    s->at = static_cast<size_t>(*offset) + (whence == SEEK_END ? s->claimed
                                            : whence == SEEK_CUR ? s->at : 0);
    *offset = static_cast<off64_t>(s->at);
    return 0;
  };
  FilePtr file(fopencookie(&shrinking, "rb", functions));
  ASSERT_TRUE(file);
  EXPECT_EQ(JpegProbe(file.get(), nullptr, ""), 0);
  EXPECT_EQ(JpegDecode(nullptr, 0, 0), 0);
}

TEST_F(JpegDecoderTest, MemoryFormDecodesTheCallersBlock) {
  const Bytes bytes = test::MakeJpeg(JpegFixture{});
  const Decoded from_file = DecodeFile(Write("a.jpg", bytes));
  const MemoryBlock block{bytes.data(), bytes.size()};
  const Decoded from_memory = DecodeAfterProbe(JpegProbe(nullptr, &block, ""));
  ASSERT_EQ(from_memory.probe, 1);
  EXPECT_EQ(from_memory.decode, 1);
  EXPECT_EQ(from_memory.buffer, from_file.buffer);
  const MemoryBlock png{reinterpret_cast<const uint8_t*>("\x89PNG"), 4};
  EXPECT_EQ(JpegProbe(nullptr, &png, ""), 0);
  EXPECT_EQ(JpegProbe(nullptr, nullptr, ""), 0);
}

// Under LeakSanitizer this also shows that the abandoned picture was freed.
TEST_F(JpegDecoderTest, ProbeWithoutDecodeIsReleasedByTheNextProbe) {
  JpegFixture small;
  small.width = 16;
  small.height = 8;
  JpegFixture large;
  large.width = 50;
  large.height = 40;
  const std::string first = Write("first.jpg", test::MakeJpeg(small));
  const std::string second = Write("second.jpg", test::MakeJpeg(large));
  FilePtr file(std::fopen(first.c_str(), "rb"));
  ASSERT_EQ(JpegProbe(file.get(), nullptr, ""), 1);  // never decoded
  EXPECT_EQ(JpegWidth(), 16u);
  const Decoded decoded = DecodeFile(second);
  EXPECT_EQ(decoded.decode, 1);
  EXPECT_EQ(decoded.width, 50u);
  EXPECT_EQ(decoded.height, 40u);
  // The size stays that of the last accepted picture after its decode.
  EXPECT_EQ(JpegWidth(), 50u);
  EXPECT_EQ(JpegHeight(), 40u);
  EXPECT_EQ(JpegDecode(nullptr, 0, 0), 0) << "a second decode has nothing to decode";
  // And one left held at the end of the run is freed at exit.
  FilePtr again(std::fopen(first.c_str(), "rb"));
  ASSERT_EQ(JpegProbe(again.get(), nullptr, ""), 1);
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

TEST_F(JpegDecoderTest, LibraryErrorWhileDecodingFailsTheDecode) {
  const std::string path = Write("extra.jpg", WithExtraScan(test::MakeJpeg(JpegFixture{})));
  const Decoded decoded = DecodeFile(path);
  ASSERT_EQ(decoded.probe, 1);
  EXPECT_EQ(decoded.decode, 0);
  EXPECT_EQ(JpegDecode(nullptr, 0, 0), 0) << "nothing is held after the error";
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
  EXPECT_EQ(DecodeFile(Write("many.jpg", WithRepeatedLastScan(progressive, 100))).decode, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DecodeFile(Write("endless.jpg", WithRepeatedLastScan(progressive, kJpegMaxScans))).probe,
            0);
  RecordProperty("refusal_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count()));
}

// Each scan is a pass over the picture: large pictures get fewer of them.
TEST(JpegScanLimitTest, ShrinksWithThePictureBetweenItsBounds) {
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
    EXPECT_EQ(JpegScanLimit(c.width, c.height), c.scans) << c.width << "x" << c.height;
  }
}

// ---- Through the image store ----

class JpegThroughStoreTest : public JpegDecoderTest {
 protected:
  static void SetUpTestSuite() {
    // The registration flag holds for the whole process: register once, on
    // a list of our own.
    InitDecoderList();
    InitImageStore();
    EXPECT_EQ(RegisterJpegDecoder(), 1);
    EXPECT_EQ(RegisterJpegDecoder(), 1);
    // The second call took no room: 99 more fit the list of 100, not 100.
    static const ImageDecoder refuses_all{[](std::FILE*, const MemoryBlock*, const char*) { return 0; },
                                          nullptr, nullptr, nullptr};
    for (int i = 1; i < kMaxDecoders; ++i) EXPECT_TRUE(RegisterDecoder(&refuses_all));
    EXPECT_FALSE(RegisterDecoder(&refuses_all));
  }
  static void TearDownTestSuite() { ReleaseAllImages(); }
};

TEST_F(JpegThroughStoreTest, LoadsA24BitPictureAndFailsOnADecodeError) {
  const Bytes bytes = test::MakeJpeg(JpegFixture{});
  ASSERT_NE(LoadImageFile(0, Write("good.jpg", bytes).c_str()), 0);
  ASSERT_NE(ImageHandleOf(0), nullptr);
  const BitmapDescription description = ImageHandleOf(0)->Describe();
  EXPECT_EQ(description.width, 37);
  EXPECT_EQ(description.height, 29);
  EXPECT_EQ(description.bits_per_pixel, 24);
  EXPECT_EQ(LoadImageFile(0, Write("bad.jpg", WithExtraScan(bytes)).c_str()), 0);
  EXPECT_EQ(ImageHandleOf(0), nullptr);
}

}  // namespace
}  // namespace wt

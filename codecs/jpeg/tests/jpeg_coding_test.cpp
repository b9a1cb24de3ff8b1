// JPEG to JPEG: a re-encode keeps the source's tables and sampling, and a
// lossless cut keeps its coefficients, both read back with libjpeg itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/support/sink_file.h"
#include "codecs/exif/exif_reader.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_lossless_cut.h"
#include "codecs/jpeg/tests/jpeg_test_support.h"
#include "tests/support/icc_test_profile.h"

namespace wt {
namespace {

using test::Bytes;
using test::JpegFixture;

// What libjpeg reads of a file: its frame, tables and every DCT
// coefficient of every component.
struct JpegFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  J_COLOR_SPACE colour_space = JCS_UNKNOWN;
  struct Component {
    int h = 0, v = 0;
    std::array<uint16_t, 64> table{};
    std::vector<JCOEF> coefficients;  // block by block, row by row
    // The defaulted comparison covers sampling, table and every coefficient, so one == checks a
    // component whole.
    bool operator==(const Component&) const = default;
  };
  std::vector<Component> components;
};

// Has the library's own decompressor read the file's header (test files
// are whole; its default error exit would end the test).
void ReadHeader(const Bytes& file, jpeg_decompress_struct* decompressor, jpeg_error_mgr* errors) {
  decompressor->err = jpeg_std_error(errors);
  jpeg_create_decompress(decompressor);
  // The library reads straight from the caller's bytes, which must outlive the decompressor.
  jpeg_mem_src(decompressor, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(decompressor, TRUE);
}

JpegFacts ReadFacts(const Bytes& file) {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr errors{};
  ReadHeader(file, &decompressor, &errors);
  // Reads every scan into one virtual block array per component, with no pixels decoded.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&decompressor);
  JpegFacts facts;
  facts.width = decompressor.image_width;
  facts.height = decompressor.image_height;
  facts.colour_space = decompressor.jpeg_color_space;
  for (int c = 0; c < decompressor.num_components; ++c) {
    const jpeg_component_info& info = decompressor.comp_info[c];
    JpegFacts::Component component;
    component.h = info.h_samp_factor;
    component.v = info.v_samp_factor;
    // The component's table is copied, since the table pointer is gone once the decompressor is
    // destroyed.
    for (int i = 0; i < 64; ++i) component.table[size_t(i)] = info.quant_table->quantval[i];
    // The blocks that hold the picture, not the padding of the last iMCU.
    for (JDIMENSION row = 0; row < info.height_in_blocks; ++row) {
      // One block row at a time, read-only (FALSE), so no array is marked as changed.
      JBLOCKARRAY blocks = (*decompressor.mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(&decompressor), arrays[c], row, 1, FALSE);
      for (JDIMENSION column = 0; column < info.width_in_blocks; ++column) {
        // Each block adds its DCTSIZE2 (64) coefficients, so blocks follow one another row by row.
        component.coefficients.insert(component.coefficients.end(), blocks[0][column],
                                      blocks[0][column] + DCTSIZE2);
      }
    }
    facts.components.push_back(std::move(component));
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return facts;
}

struct SamplingCase {
  const char* name;
  int components;
  int luma_h, luma_v;
  int block;  // the iMCU's side
};
// The block is 8 × luma_h, the iMCU's width. Its height, 8 × luma_v, is worked out separately
// where a test needs it.
constexpr SamplingCase kSamplings[] = {
    {"4:4:4", 3, 1, 1, 8},
    {"4:2:2", 3, 2, 1, 16},  // 16 wide, 8 high
    {"4:2:0", 3, 2, 2, 16},
    {"grey", 1, 1, 1, 8},
};

// 93 × 71 is no multiple of 8 or 16 (93 = 5 × 16 + 13, 71 = 4 × 16 + 7), so the right and bottom
// iMCUs are partial.
JpegFixture FixtureOf(const SamplingCase& sampling, int quality) {
  JpegFixture fixture;
  fixture.width = 93;
  fixture.height = 71;
  fixture.components = sampling.components;
  fixture.luma_h = sampling.luma_h;
  fixture.luma_v = sampling.luma_v;
  fixture.quality = quality;
  return fixture;
}

class JpegCodingTest : public ::testing::Test {
 protected:
  Bytes Reencode(const Picture& picture, Colour background = kWhite) {
    const std::string path = folder_.Path("~out.jpg");
    testing::SinkFile file;
    EXPECT_TRUE(file.Open(path));
    JpegWriteSettings settings;
    // The source's coding is passed only when the picture came from a JPEG; otherwise EncodeJpeg
    // gets none.
    settings.coding = picture.coding.jpeg ? &*picture.coding.jpeg : nullptr;
    settings.background = background;
    const Status status = EncodeJpeg(picture.pixels.View(), picture.metadata, file, settings);
    EXPECT_TRUE(status.ok()) << status.cause();
    EXPECT_TRUE(file.Commit());
    return test::ReadFileBytes(path);
  }
  // `written` is filled only when the cut succeeds; on failure the file is never committed.
  Result<Rect> Cut(const Bytes& source, const Rect& box, const PictureMetadata& metadata,
                   Bytes* written) {
    const std::string path = folder_.Path("~cut.jpg");
    testing::SinkFile file;
    EXPECT_TRUE(file.Open(path));
    // A source that is not memory, as a file is.
    Result<Rect> cut = CutJpegCoefficients(test::CopyingSource(source), box, metadata, Limits{}, file);
    if (cut.ok()) {
      EXPECT_TRUE(file.Commit());
      *written = test::ReadFileBytes(path);
    }
    return cut;
  }
  // jpegtran's cut of the same box, no markers copied.
  Bytes Jpegtran(const Bytes& source, const Rect& box) {
    const std::string in = folder_.Path("in.jpg");
    const std::string out = folder_.Path("jpegtran.jpg");
    EXPECT_TRUE(test::WriteFileBytes(in, source));
    // jpegtran's crop takes WIDTHxHEIGHT+LEFT+TOP. Paths are quoted so the folder's name cannot
    // split the command.
    const std::string command = "jpegtran -copy none -crop " + std::to_string(box.width) + "x" +
                                std::to_string(box.height) + "+" + std::to_string(box.left) +
                                "+" + std::to_string(box.top) + " '" + in + "' > '" + out + "'";
    // A non-zero exit status means jpegtran failed or is not installed.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::ReadFileBytes(out);
  }
  test::TempFolder folder_;
};

// For each sampling at two qualities, the re-encoded file must have the source's colour space,
// sampling factors and quantisation tables. Coefficients are not compared, since the pixels are
// re-encoded.
TEST_F(JpegCodingTest, ReencodeKeepsTheSourcesTablesAndSampling) {
  for (const SamplingCase& sampling : kSamplings) {
    for (int quality : {85, 40}) {
      SCOPED_TRACE(std::string(sampling.name) + " quality " + std::to_string(quality));
      const Bytes source = test::MakeJpeg(FixtureOf(sampling, quality));
      const Result<Picture> picture = DecodeJpeg(MemorySource(source), Limits{});
      ASSERT_TRUE(picture.ok());
      ASSERT_TRUE(picture.value().coding.jpeg.has_value());
      // A grey source decodes to one byte a pixel, and a colour one to blue, green, red.
      EXPECT_EQ(picture.value().pixels.layout(), sampling.components == 1 ? kGrey8 : kBgr8);
      const JpegFacts want = ReadFacts(source);
      const JpegFacts got = ReadFacts(Reencode(picture.value()));
      EXPECT_EQ(got.colour_space, want.colour_space);  // grey stays grey
      ASSERT_EQ(got.components.size(), want.components.size());
      for (size_t c = 0; c < want.components.size(); ++c) {
        EXPECT_EQ(got.components[c].h, want.components[c].h) << "component " << c;
        EXPECT_EQ(got.components[c].v, want.components[c].v) << "component " << c;
        EXPECT_EQ(got.components[c].table, want.components[c].table) << "component " << c;
      }
    }
  }
}

// Pictures from elsewhere, and JPEG sources that do not map onto a JFIF
// file, are written as before: quality 100, 4:2:0.
TEST_F(JpegCodingTest, OtherSourcesKeepQualityHundredAtFourTwoZero) {
  // A four-component fixture built from the 4:4:4 case gives a CMYK source.
  JpegFixture cmyk = FixtureOf(kSamplings[0], 50);
  cmyk.components = 4;
  const Result<Picture> from_cmyk = DecodeJpeg(MemorySource(test::MakeJpeg(cmyk)), Limits{});
  ASSERT_TRUE(from_cmyk.ok());
  Picture from_bmp;
  from_bmp.pixels = Bitmap::Create(20, 10, kBgr8);
  // The cast makes both list elements the same pointer type, so the two pictures go through one
  // loop.
  for (const Picture* picture : {&from_cmyk.value(), static_cast<const Picture*>(&from_bmp)}) {
    const JpegFacts got = ReadFacts(Reencode(*picture));
    ASSERT_EQ(got.components.size(), 3u);
    // 2 × 2 luma sampling is 4:2:0, and table values of 1 throughout are quality 100.
    EXPECT_EQ(got.components[0].h, 2);
    EXPECT_EQ(got.components[0].v, 2);
    for (const auto& component : got.components) {
      for (uint16_t value : component.table) EXPECT_EQ(value, 1);
    }
  }
}

// A coding that does not map onto a JFIF file as it is falls back to
// quality 100 at 4:2:0 rather than to anything half-kept.
TEST_F(JpegCodingTest, UnusableCodingFallsBackToQualityHundred) {
  const Bytes source = test::MakeJpeg(FixtureOf(kSamplings[0], 50));
  Result<Picture> picture = DecodeJpeg(MemorySource(source), Limits{});
  ASSERT_TRUE(picture.ok());
  // A copy of the usable coding, restored before each spoil so every case breaks one thing only.
  const JpegCoding good = *picture.value().coding.jpeg;
  struct Case {
    const char* name;
    void (*spoil)(JpegCoding&);
  };
  const Case cases[] = {
      {"a table missing", [](JpegCoding& c) { c.quant_tables.pop_back(); }},
      {"sampling 0", [](JpegCoding& c) { c.components[1].h_sampling = 0; }},
      {"sampling 5", [](JpegCoding& c) { c.components[0].v_sampling = 5; }},
      {"a table value 0", [](JpegCoding& c) { c.quant_tables[0].values[9] = 0; }},
      {"two components", [](JpegCoding& c) { c.components.pop_back(); }},
      {"CMYK", [](JpegCoding& c) { c.colour_space = JpegCoding::ColourSpace::kCmyk; }},
      {"YCCK", [](JpegCoding& c) { c.colour_space = JpegCoding::ColourSpace::kYcck; }},
  };
  for (const Case& c : cases) {
    picture.value().coding.jpeg = good;
    c.spoil(*picture.value().coding.jpeg);
    const JpegFacts got = ReadFacts(Reencode(picture.value()));
    ASSERT_EQ(got.components.size(), 3u) << c.name;
    // h × 10 + v equals 22 only for 2 × 2 luma sampling.
    EXPECT_EQ(got.components[0].h * 10 + got.components[0].v, 22) << c.name;
    for (uint16_t value : got.components[1].table) EXPECT_EQ(value, 1) << c.name;
  }
}

// A grey source's pixels held in colour stay one grey component while they
// show grey, and keep their colour once one does not.
TEST_F(JpegCodingTest, GreySourceWithColouredPixelsIsWrittenInColour) {
  const Bytes source = test::MakeJpeg(FixtureOf(kSamplings[3], 85));
  const Result<Picture> grey = DecodeJpeg(MemorySource(source), Limits{});
  ASSERT_TRUE(grey.ok());
  const Colour green = MakeColour(0, 200, 0);
  const struct {
    const char* name;
    PixelLayout layout;
    int changed_byte;  // of pixel (5, 3): -1 none
    uint8_t value;
    Colour background;
    size_t components;
  } cases[] = {
      {"grey as BGR", kBgr8, -1, 0, kWhite, 1},
      {"one pixel's blue changed", kBgr8, 0, 0x40, kWhite, 3},
      {"one pixel clear over white", kBgra8, 3, 0, kWhite, 1},
      {"one pixel clear over green", kBgra8, 3, 0, green, 3},
  };
  for (const auto& c : cases) {
    Picture picture;
    // The grey source's coding is kept while the pixels change layout, so only the pixels decide
    // the component count.
    picture.coding = grey.value().coding;
    const BitmapView from = grey.value().pixels.View();
    picture.pixels = Bitmap::Create(from.width, from.height, c.layout);
    const int step = c.layout.BytesPerPixel();
    for (int32_t y = 0; y < from.height; ++y) {
      for (int32_t x = 0; x < from.width; ++x) {
        uint8_t* pixel = picture.pixels.Row(y) + x * step;
        // The whole pixel is set to 255 first, so in BGRA the alpha is opaque; the three colour
        // bytes then take the grey value.
        std::fill(pixel, pixel + step, uint8_t{255});
        std::fill(pixel, pixel + 3, from.Row(y)[x]);
      }
    }
    // Pixel (5, 3) is row 3, column 5. Byte 0 is blue in BGR, and byte 3 is alpha in BGRA. A clear
    // pixel over white stays grey, while over green it becomes colour.
    if (c.changed_byte >= 0) picture.pixels.Row(3)[5 * step + c.changed_byte] = c.value;
    EXPECT_EQ(ReadFacts(Reencode(picture, c.background)).components.size(), c.components)
        << c.name;
  }
}

// For the 4:2:0 case the box {21, 19, 50, 40} moves out to 16, 16. Its far corner stays at 71, 59,
// so the cut is {16, 16, 55, 43}, which jpegtran must match coefficient for coefficient.
TEST_F(JpegCodingTest, LosslessCutHoldsJpegtransCoefficientsOfTheAlignedBox) {
  for (const SamplingCase& sampling : kSamplings) {
    SCOPED_TRACE(sampling.name);
    const Bytes source = test::MakeJpeg(FixtureOf(sampling, 85));
    // A vertical luma factor of 2 makes the iMCU 16 rows high; otherwise it is 8.
    const int block_height = sampling.luma_v == 2 ? 16 : 8;
    const Rect box{21, 19, 50, 40};
    const Rect aligned{box.left / sampling.block * sampling.block,
                       box.top / block_height * block_height, 0, 0};
    const Rect want{aligned.left, aligned.top, box.left + box.width - aligned.left,
                    box.top + box.height - aligned.top};
    PictureMetadata metadata;
    metadata.orientation = 6;
    metadata.resolution = MakeResolution(Resolution::Unit::kPerInch, 300, 300);
    // 70000 bytes exceed one 65519-byte chunk, so the cut must write two APP2 segments.
    metadata.icc_profile = wt::testing::MakeIccProfile("RGB ", 70000);  // two segments
    Bytes cut;
    const Result<Rect> written = Cut(source, box, metadata, &cut);
    ASSERT_TRUE(written.ok()) << written.status().cause();
    EXPECT_EQ(written.value(), want);

    const JpegFacts got = ReadFacts(cut);
    // jpegtran is handed the already aligned rectangle, so both tools cut exactly the same blocks.
    const JpegFacts reference = ReadFacts(Jpegtran(source, want));
    EXPECT_EQ(got.width, uint32_t(want.width));
    EXPECT_EQ(got.height, uint32_t(want.height));
    EXPECT_EQ(got.colour_space, reference.colour_space);
    EXPECT_TRUE(got.components == reference.components);

    // The metadata as EncodeJpeg writes it, and nothing else.
    const std::vector<test::Segment> segments = test::ReadSegments(cut);
    // The order must be the JFIF APP0, then the orientation APP1, then the ICC APP2 segments.
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].marker, 0xE0);
    ASSERT_EQ(segments[0].payload.size(), 14u);
    // Index 7 is the unit, and index 9 the low byte of X density: 300 & 0xFF = 44.
    EXPECT_EQ(segments[0].payload[7], 1);  // per inch
    EXPECT_EQ(segments[0].payload[9], 300 & 0xFF);
    EXPECT_EQ(segments[1].marker, 0xE1);
    EXPECT_EQ(ReadExifSegment(segments[1].payload).orientation, 6);
    EXPECT_EQ(segments[2].marker, 0xE2);
    // Exactly one APP0 shows the source's own JFIF segment was not carried over beside the written
    // one.
    int app0 = 0;
    for (const test::Segment& segment : segments) app0 += segment.marker == 0xE0;
    EXPECT_EQ(app0, 1);
    const Result<Picture> decoded = DecodeJpeg(MemorySource(cut), Limits{});
    ASSERT_TRUE(decoded.ok());
    // Decoding the cut joins the two APP2 chunks back into the original profile.
    EXPECT_EQ(decoded.value().metadata.icc_profile, metadata.icc_profile);
  }
}

// The pixels libjpeg decodes, each chroma sample spread over the pixels it
// covers (fancy upsampling blends across block edges, which a cut turns
// into picture edges) and without block smoothing: in that form a cut's
// pixels are exactly the source's.
struct PlainDecode {
  test::Pixels pixels;
  bool progressive = false;
  int restart_interval = 0;
};

PlainDecode DecodePlain(const Bytes& file) {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr errors{};
  ReadHeader(file, &decompressor, &errors);
  decompressor.dct_method = JDCT_ISLOW;
  // Without fancy upsampling and block smoothing, a pixel depends only on its own blocks. Cut
  // edges then decode the same as in the source.
  decompressor.do_fancy_upsampling = FALSE;
  decompressor.do_block_smoothing = FALSE;
  jpeg_start_decompress(&decompressor);
  PlainDecode decoded;
  decoded.progressive = decompressor.progressive_mode != 0;
  decoded.restart_interval = static_cast<int>(decompressor.restart_interval);
  test::Pixels& pixels = decoded.pixels;
  pixels.width = decompressor.output_width;
  pixels.height = decompressor.output_height;
  pixels.channels = decompressor.output_components;
  const size_t row_bytes = size_t{pixels.width} * static_cast<size_t>(pixels.channels);
  pixels.samples.resize(row_bytes * pixels.height);
  while (decompressor.output_scanline < decompressor.output_height) {
    // Each call writes the row at output_scanline straight into the flat sample buffer.
    JSAMPROW row = pixels.samples.data() + row_bytes * decompressor.output_scanline;
    jpeg_read_scanlines(&decompressor, &row, 1);
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return decoded;
}

// Copies the box's rows out of a larger picture; the box must lie inside `from`.
test::Pixels CropPixels(const test::Pixels& from, const Rect& box) {
  test::Pixels cropped;
  cropped.width = static_cast<uint32_t>(box.width);
  cropped.height = static_cast<uint32_t>(box.height);
  cropped.channels = from.channels;
  const auto channels = static_cast<size_t>(from.channels);
  for (int32_t y = box.top; y < box.top + box.height; ++y) {
    const auto start = from.samples.begin() +
                       static_cast<ptrdiff_t>((size_t(y) * from.width + size_t(box.left)) * channels);
    cropped.samples.insert(cropped.samples.end(), start,
                           start + static_cast<ptrdiff_t>(size_t(box.width) * channels));
  }
  return cropped;
}

TEST_F(JpegCodingTest, LosslessCutDecodesToTheSourcesPixelsInTheCut) {
  struct Case {
    const char* name;
    int components, luma_h, luma_v;
    uint32_t width, height;
    test::Coding coding;
    unsigned restart_rows;
    Rect box;
  };
  // The 4:1:1 box starts at 37 because its iMCU is 32 wide, so it moves out to 32. The edge case
  // reaches 93 and 71 exactly. The one-pixel box {92, 70, 1, 1} plans to {80, 64, 13, 7}.
  const Case cases[] = {
      {"4:2:0", 3, 2, 2, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"4:4:4", 3, 1, 1, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"4:2:2", 3, 2, 1, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"4:4:0", 3, 1, 2, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"4:1:1", 3, 4, 1, 93, 71, test::Coding::kBaseline, 0, {37, 19, 50, 40}},
      {"grey", 1, 1, 1, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"grey at 2 x 2", 1, 2, 2, 93, 71, test::Coding::kBaseline, 0, {21, 19, 50, 40}},
      {"progressive", 3, 2, 2, 93, 71, test::Coding::kProgressive, 0, {21, 19, 50, 40}},
      {"progressive grey", 1, 1, 1, 93, 71, test::Coding::kProgressive, 0, {9, 17, 60, 41}},
      {"restart markers", 3, 2, 2, 93, 71, test::Coding::kBaseline, 1, {21, 19, 50, 40}},
      {"arithmetic", 3, 2, 2, 93, 71, test::Coding::kArithmetic, 0, {21, 19, 50, 40}},
      {"odd sizes", 3, 2, 2, 37, 29, test::Coding::kBaseline, 0, {17, 9, 13, 11}},
      {"at the right and bottom edges", 3, 2, 2, 93, 71, test::Coding::kBaseline, 0,
       {40, 33, 53, 38}},
      {"the whole picture", 3, 2, 2, 93, 71, test::Coding::kBaseline, 0, {0, 0, 93, 71}},
      {"one pixel", 3, 2, 2, 93, 71, test::Coding::kProgressive, 0, {92, 70, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegFixture fixture;
    fixture.width = c.width;
    fixture.height = c.height;
    fixture.components = c.components;
    fixture.luma_h = c.luma_h;
    fixture.luma_v = c.luma_v;
    fixture.coding = c.coding;
    fixture.restart_rows = c.restart_rows;
    fixture.quality = 85;
    const Bytes source = test::MakeJpeg(fixture);
    const Result<Picture> picture = DecodeJpeg(MemorySource(source), Limits{});
    ASSERT_TRUE(picture.ok());
    // The plan comes from the coding the decoder recorded and must equal the rectangle the cut
    // reports.
    const std::optional<Rect> planned = PlannedJpegCut(*picture.value().coding.jpeg, c.box);
    ASSERT_TRUE(planned.has_value());
    Bytes cut;
    const Result<Rect> written = Cut(source, c.box, {}, &cut);
    ASSERT_TRUE(written.ok()) << written.status().cause();
    EXPECT_EQ(written.value(), *planned);

    const PlainDecode from = DecodePlain(source);
    const PlainDecode got = DecodePlain(cut);
    // The source's plain pixels, cropped to the planned rectangle, must equal the cut's sample for
    // sample.
    const test::Pixels want = CropPixels(from.pixels, *planned);
    EXPECT_EQ(got.pixels.width, want.width);
    EXPECT_EQ(got.pixels.height, want.height);
    EXPECT_EQ(got.pixels.channels, want.channels);
    EXPECT_TRUE(got.pixels.samples == want.samples);
    // The progression is kept; restart markers are not needed for a cut.
    EXPECT_EQ(got.progressive, from.progressive);
    // Even the source with restart markers gives a cut whose restart interval is 0.
    EXPECT_EQ(got.restart_interval, 0);
  }
}

TEST_F(JpegCodingTest, LosslessCutRefusesWhatItCannotKeep) {
  const Bytes good = test::MakeJpeg(FixtureOf(kSamplings[2], 85));
  Bytes damaged = good;
  // Two thirds of the file leaves the entropy data unfinished, so the library warns of a premature
  // end.
  damaged.resize(damaged.size() * 2 / 3);  // entropy data cut short
  Bytes corrupt = good;
  // Forty bytes of 0xFF in the middle of the entropy data.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 40; ++i) corrupt[i] = 0xFF;
  JpegFixture cmyk_fixture = FixtureOf(kSamplings[0], 85);
  cmyk_fixture.components = 4;
  const Bytes cmyk = test::MakeJpeg(cmyk_fixture);
  const Bytes not_jpeg(200, 0x42);
  // The frame header says 60000 × 60000 (0xEA60): gigabytes of
  // coefficients.
  Bytes huge = good;
  // After 0xFF 0xC0 come a two-byte length and a precision byte, then height and width, each two
  // bytes big-endian. These sit at i+5 to i+8, which the loop bound keeps inside the file.
  for (size_t i = 2; i + 9 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      for (size_t at = i + 5; at < i + 9; at += 2) {
        huge[at] = 0xEA;
        huge[at + 1] = 0x60;
      }
      // Only the first frame header is changed.
      break;
    }
  }
  struct Case {
    const char* name;
    const Bytes* file;
    Rect box;
    StatusCode code;
  };
  // 90 + 4 passes the 93-pixel width; a zero width and a negative left are refused like any box
  // not inside the picture.
  const Case cases[] = {
      {"cut short", &damaged, {0, 0, 93, 71}, StatusCode::kDamaged},
      {"corrupt", &corrupt, {0, 0, 93, 71}, StatusCode::kDamaged},
      {"not a JPEG", &not_jpeg, {0, 0, 10, 10}, StatusCode::kDamaged},
      {"CMYK", &cmyk, {0, 0, 10, 10}, StatusCode::kUnsupported},
      {"beyond the memory limit", &huge, {0, 0, 10, 10}, StatusCode::kTooLarge},
      {"box past the right edge", &good, {90, 0, 4, 10}, StatusCode::kUnsupported},
      {"empty box", &good, {8, 8, 0, 10}, StatusCode::kUnsupported},
      {"negative left", &good, {-1, 0, 10, 10}, StatusCode::kUnsupported},
  };
  for (const Case& c : cases) {
    Bytes written;
    // `written` stays empty for refused cuts; only the status code is checked.
    const Result<Rect> cut = Cut(*c.file, c.box, {}, &written);
    EXPECT_EQ(cut.status().code(), c.code) << c.name << ": " << cut.status().cause();
  }
}

}  // namespace
}  // namespace wt

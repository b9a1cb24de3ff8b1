// What the picture carries, from a source file of each format through the
// trim to an output of each format: one table of round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sink_file.h"
#include "app/trim_driver.h"
#include "codecs/codecs.h"
#include "core/bitmap.h"
#include "core/byte_source.h"
#include "platform/output_file.h"
#include "tests/support/icc_test_profile.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

using Bytes = std::vector<uint8_t>;
using Unit = Resolution::Unit;

enum Kind { kPng, kJpeg, kBmp };
const char* const kExtensions[] = {"png", "jpg", "bmp"};
const Format kFormats[] = {Format::kPng, Format::kJpeg, Format::kBmp};
const Limits kLimits{uint64_t{1} << 30};

PictureMetadata With(Resolution resolution, Bytes profile = {}, uint8_t orientation = 0) {
  PictureMetadata m;
  m.resolution = resolution;
  m.icc_profile = std::move(profile);
  m.orientation = orientation;
  return m;
}

const Bytes kRgbProfile = testing::MakeIccProfile("RGB ", 700);

struct CarryCase {
  std::string name;
  Kind source;
  PictureMetadata carried;
  PictureMetadata expected[3];  // for a PNG, a JPEG and a BMP output
};

std::vector<CarryCase> Cases() {
  const PictureMetadata nothing;
  const Resolution dpi300{Unit::kPerInch, 300, 300};
  const Resolution ppm300dpi{Unit::kPerMetre, 11811, 11811};
  return {
      {"nothing_from_png", kPng, nothing, {nothing, nothing, nothing}},
      {"nothing_from_jpeg", kJpeg, nothing, {nothing, nothing, nothing}},
      {"nothing_from_bmp", kBmp, nothing, {nothing, nothing, nothing}},
      {"dpi_from_jpeg", kJpeg, With(dpi300), {With(ppm300dpi), With(dpi300), With(ppm300dpi)}},
      {"whole_dpi_from_png", kPng, With(ppm300dpi), {With(ppm300dpi), With(dpi300), With(ppm300dpi)}},
      {"whole_dpi_from_bmp", kBmp, With(ppm300dpi), {With(ppm300dpi), With(dpi300), With(ppm300dpi)}},
      {"per_centimetre_from_jpeg", kJpeg, With({Unit::kPerCentimetre, 40, 20}),
       {With({Unit::kPerMetre, 4000, 2000}), With({Unit::kPerCentimetre, 40, 20}),
        With({Unit::kPerMetre, 4000, 2000})}},
      {"odd_per_metre_from_png", kPng, With({Unit::kPerMetre, 5003, 5003}),
       {With({Unit::kPerMetre, 5003, 5003}), With({Unit::kPerCentimetre, 50, 50}),
        With({Unit::kPerMetre, 5003, 5003})}},
      {"aspect_from_png", kPng, With({Unit::kAspect, 4, 2}),
       {With({Unit::kAspect, 4, 2}), With({Unit::kAspect, 2, 1}), nothing}},
      {"aspect_from_jpeg", kJpeg, With({Unit::kAspect, 3, 2}),
       {With({Unit::kAspect, 3, 2}), With({Unit::kAspect, 3, 2}), nothing}},
      {"profile_from_png", kPng, With({}, kRgbProfile),
       {With({}, kRgbProfile), With({}, kRgbProfile), nothing}},
      {"profile_from_jpeg", kJpeg, With({}, kRgbProfile),
       {With({}, kRgbProfile), With({}, kRgbProfile), nothing}},
      {"orientation_from_png", kPng, With({}, {}, 6), {With({}, {}, 6), With({}, {}, 6), nothing}},
      {"orientation_from_jpeg", kJpeg, With({}, {}, 8), {With({}, {}, 8), With({}, {}, 8), nothing}},
      {"all_from_jpeg", kJpeg, With(dpi300, kRgbProfile, 3),
       {With(ppm300dpi, kRgbProfile, 3), With(dpi300, kRgbProfile, 3), With(ppm300dpi)}},
      {"all_from_png", kPng, With(ppm300dpi, kRgbProfile, 5),
       {With(ppm300dpi, kRgbProfile, 5), With(dpi300, kRgbProfile, 5), With(ppm300dpi)}},
  };
}

class MetadataCarryTest : public ::testing::TestWithParam<CarryCase> {
 protected:
  // A white picture with a dark block, carrying `metadata`, written in
  // `format` under `name`.
  void WriteSource(const std::string& path, Kind format, const PictureMetadata& metadata) {
    Bitmap bitmap = Bitmap::Create(24, 16, kBgr8);
    for (int32_t y = 0; y < 16; ++y) {
      uint8_t* row = bitmap.Row(y);
      for (int32_t x = 0; x < 24; ++x) {
        const bool dark = x >= 8 && x < 16 && y >= 4 && y < 12;
        row[3 * x] = dark ? 0x20 : 0xFF;
        row[3 * x + 1] = dark ? 0x30 : 0xFF;
        row[3 * x + 2] = dark ? 0x40 : 0xFF;
      }
    }
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(EncodePicture(kFormats[format], bitmap.View(), metadata, {}, file, {}).ok());
    ASSERT_TRUE(file.Commit());
  }

  // What the loader finds in the file.
  PictureMetadata Load(const std::string& path) {
    const Bytes bytes = testing::ReadFileBytes(path);
    Result<Picture> picture = DecodePicture(MemorySource(bytes), kLimits);
    EXPECT_TRUE(picture.ok()) << path;
    return picture.ok() ? picture.value().metadata : PictureMetadata{};
  }

  // Trims the picture; true when it was written.
  bool Trim(const std::string& path) { return TrimOnePicture(path, kLimits).written; }

  testing::TempFolder folder_;
};

// Resolution, profile and orientation; PNG's colour chunks have tests of
// their own.
void ExpectCarried(const PictureMetadata& got, const PictureMetadata& want) {
  EXPECT_EQ(got.resolution, want.resolution);
  EXPECT_EQ(got.icc_profile, want.icc_profile);
  EXPECT_EQ(+got.orientation, +want.orientation);
}

TEST_P(MetadataCarryTest, TheTrimmedPictureKeepsWhatItsFormatHolds) {
  const CarryCase& c = GetParam();
  for (Kind output : {kPng, kJpeg, kBmp}) {
    SCOPED_TRACE(kExtensions[output]);
    // The source's format is its content's; the output's, its name's.
    const std::string source = folder_.Path(std::string("in.") + kExtensions[output]);
    WriteSource(source, c.source, c.carried);
    ASSERT_TRUE(Trim(source));
    ExpectCarried(Load(TrimmedPathOf(source)), c.expected[output]);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MetadataCarryTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The chunk types of a PNG file, in order.
std::vector<std::string> PngChunks(const Bytes& file) {
  std::vector<std::string> types;
  for (size_t at = 8; at + 8 <= file.size();) {
    const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 |
                          size_t{file[at + 2]} << 8 | file[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    at += 12 + length;
  }
  return types;
}

struct Segment {
  uint8_t marker;
  Bytes payload;
};
// A JPEG file's segments up to the first start of scan.
std::vector<Segment> JpegSegments(const Bytes& file) {
  std::vector<Segment> segments;
  for (size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF;) {
    const uint8_t marker = file[at + 1];
    const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
    segments.push_back({marker, Bytes(file.begin() + at + 4, file.begin() + at + 2 + length)});
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

using MetadataFilesTest = MetadataCarryTest;

// A source that carries nothing gives the output of a program that knows
// no metadata: PNG's three chunks, JFIF's default density and no other
// application segment, BMP resolutions of 0.
TEST_F(MetadataFilesTest, ASourceCarryingNothingGivesTheSameChunksAndMarkers) {
  for (Kind format : {kPng, kJpeg, kBmp}) {
    const std::string source = folder_.Path(std::string("plain.") + kExtensions[format]);
    WriteSource(source, format, {});
    ASSERT_TRUE(Trim(source));
    const Bytes file = testing::ReadFileBytes(TrimmedPathOf(source));
    if (format == kPng) {
      std::vector<std::string> chunks = PngChunks(file);
      chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
      EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    } else if (format == kJpeg) {
      const std::vector<Segment> segments = JpegSegments(file);
      ASSERT_FALSE(segments.empty());
      EXPECT_EQ(segments[0].marker, 0xE0);
      // "JFIF\0", version 1.01, unit 0, density 1:1, no thumbnail
      EXPECT_EQ(segments[0].payload, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
      for (size_t i = 1; i < segments.size(); ++i) {
        EXPECT_FALSE(segments[i].marker >= 0xE0 && segments[i].marker <= 0xEF) << i;
      }
    } else {
      ASSERT_GE(file.size(), 54u);
      EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 46), Bytes(8, 0));
    }
  }
}

// sRGB stands alone (libpng reports gAMA and cHRM beside it, derived); an
// ICC profile wins over sRGB; gAMA and cHRM without sRGB go as they came.
TEST_F(MetadataFilesTest, PngColourChunksAreCarriedAsTheyCame) {
  PictureMetadata srgb;
  srgb.png_colour.has_srgb = true;
  srgb.png_colour.srgb_intent = 1;
  PictureMetadata srgb_and_profile = srgb;
  srgb_and_profile.icc_profile = kRgbProfile;
  PictureMetadata gamma_and_chromaticities;
  gamma_and_chromaticities.png_colour.has_gamma = true;
  gamma_and_chromaticities.png_colour.gamma = 55555;
  gamma_and_chromaticities.png_colour.has_chromaticities = true;
  gamma_and_chromaticities.png_colour.chromaticities = {31270, 32900, 64000, 33000,
                                                       30000, 60000, 15000, 6000};
  struct Case {
    PictureMetadata carried;
    std::vector<std::string> chunks;
  };
  const Case cases[] = {
      {srgb, {"IHDR", "sRGB", "IDAT", "IEND"}},
      {srgb_and_profile, {"IHDR", "iCCP", "IDAT", "IEND"}},
      {gamma_and_chromaticities, {"IHDR", "gAMA", "cHRM", "IDAT", "IEND"}},
  };
  for (const Case& c : cases) {
    const std::string source = folder_.Path("colour.png");
    WriteSource(source, kPng, c.carried);
    ASSERT_TRUE(Trim(source));
    const std::string output = TrimmedPathOf(source);
    std::vector<std::string> chunks = PngChunks(testing::ReadFileBytes(output));
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    EXPECT_EQ(chunks, c.chunks);
    const PictureMetadata loaded = Load(output);
    EXPECT_EQ(loaded.png_colour.has_srgb, c.carried.png_colour.has_srgb && c.carried.icc_profile.empty());
    if (c.carried.png_colour.has_gamma) {
      EXPECT_EQ(loaded.png_colour, c.carried.png_colour);
    }
  }
}

// The output is RGB: a grey or CMYK profile would describe it wrongly.
TEST_F(MetadataFilesTest, GreyAndCmykProfilesAreDropped) {
  for (const char* space : {"GRAY", "CMYK"}) {
    const std::string source = folder_.Path("profiled.jpg");
    WriteSource(source, kJpeg, With({}, testing::MakeIccProfile(space, 500)));
    EXPECT_TRUE(Load(source).icc_profile.empty()) << space;
    ASSERT_TRUE(Trim(source));
    for (const Segment& s : JpegSegments(testing::ReadFileBytes(TrimmedPathOf(source)))) {
      EXPECT_NE(s.marker, 0xE2) << space;
    }
  }
}

// Profile segments out of sequence, missing or holding a profile whose size
// is not its own: the profile goes, the picture stays.
TEST_F(MetadataFilesTest, DamagedProfileSegmentsCostOnlyTheProfile) {
  const std::string source = folder_.Path("segments.jpg");
  // Two segments: 65519 bytes fit in one.
  WriteSource(source, kJpeg, With({Unit::kPerInch, 200, 200}, testing::MakeIccProfile("RGB ", 70000), 6));
  const Bytes good = testing::ReadFileBytes(source);
  ASSERT_EQ(Load(source).icc_profile.size(), 70000u);
  // Where the sequence numbers of the two profile segments are.
  std::vector<size_t> sequence_at;
  for (size_t at = 2; at + 18 < good.size() && good[at] == 0xFF && good[at + 1] != 0xDA;
       at += 2 + (size_t{good[at + 2]} << 8 | good[at + 3])) {
    if (good[at + 1] == 0xE2) sequence_at.push_back(at + 4 + 12);
  }
  ASSERT_EQ(sequence_at.size(), 2u);
  const auto damaged = [&](auto change) {
    Bytes file = good;
    change(file);
    return file;
  };
  const Bytes cases[] = {
      damaged([&](Bytes& f) { f[sequence_at[1]] = 1; }),          // two firsts
      damaged([&](Bytes& f) { f[sequence_at[1]] = 3; }),          // beyond the count
      damaged([&](Bytes& f) { f[sequence_at[1] - 15] = 0xE3; }),  // the second is not APP2
      damaged([&](Bytes& f) { f[sequence_at[0] + 2 + 3] ^= 1; }), // size field off by one
  };
  for (const Bytes& file : cases) {
    SCOPED_TRACE(&file - cases);
    ASSERT_TRUE(testing::WriteFileBytes(source, file));
    const PictureMetadata loaded = Load(source);
    EXPECT_TRUE(loaded.icc_profile.empty());
    EXPECT_EQ(loaded.orientation, 6);
    EXPECT_EQ(loaded.resolution, (Resolution{Unit::kPerInch, 200, 200}));
    // The picture's own data are whole: no warning that it was salvaged.
    const PictureOutcome outcome = TrimOnePicture(source, kLimits);
    EXPECT_TRUE(outcome.written);
    EXPECT_TRUE(outcome.warnings.empty());
  }
}

}  // namespace
}  // namespace wt

/*
 * Checks the BMP reader end to end, through DecodeBmp over in-memory bytes. Corpus files are
 * sorted by directory. Good ones must match their reference PNG. Questionable ones must match when
 * listed, and otherwise either load or be refused with a format-prefixed cause. Bad ones must be
 * refused. References are read with libpng and compared pixel by pixel. Hand-built files from
 * BuildBmp, patched at field offsets by With16, With32 and Cut, pin down refusal codes and causes,
 * the memory limit, row order, run-length codes, bit-field channels, alpha, palettes and the
 * signature.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_codec.h"
#include "codecs/bmp/tests/reader_test_support.h"
#include "core/byte_source.h"
#include "core/limits.h"

namespace wt {
namespace {

using testing::Append32;
using testing::BuildBmp;
using testing::ColoursOf;
using testing::CorpusDir;
using testing::CorpusFiles;
using testing::DibLayout;
using testing::Put16;
using testing::Put32;
using testing::ReadFileBytes;
using testing::TestNameOf;
namespace bmp = testing::bmp;

// This is the suite's directory under CorpusDir(). Its g, q and b subdirectories hold the good,
// questionable and bad files, and html holds the reference pictures.
const std::filesystem::path kSuite = "bmpsuite";

// The default Limits is the one whose memory limit refuses HugeClaim by its size.
Result<Picture> Decode(const std::vector<uint8_t>& file, const Limits& limits = {}) {
  return DecodeBmp(MemorySource(file), limits);
}

// The decoded pixels, or an empty bitmap (with a failure) when the file was
// refused.
const Bitmap& PixelsOf(const Result<Picture>& picture) {
  // The empty bitmap is static so that the reference returned on failure stays valid. EXPECT
  // rather than ASSERT lets the caller go on and meet that empty bitmap.
  static const Bitmap kNone;
  EXPECT_TRUE(picture.ok()) << picture.status().cause();
  return picture.ok() ? picture.value().pixels : kNone;
}

// A refusal says why, naming the format (a size beyond the limits aside).
void ExpectRefusedAsBmp(const Result<Picture>& picture) {
  ASSERT_FALSE(picture.ok());
  const Status status = picture.status();
  // Size refusals use the shared wording with no format before it, so only that wording is
  // checked.
  if (status.code() == StatusCode::kTooLarge) {
    EXPECT_NE(status.cause().find(" is beyond the memory limit"), std::string::npos);
    return;
  }
  EXPECT_TRUE(status.code() == StatusCode::kDamaged || status.code() == StatusCode::kUnsupported)
      << static_cast<int>(status.code());
  // An rfind from position 0 can match only at the start, so this checks that the cause begins
  // with the prefix.
  EXPECT_EQ(status.cause().rfind("BMP: ", 0), 0u) << status.cause();
}

// Width and height stay 0 when the reference could not be read, which ExpectMatchesReference
// treats as a failure.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // red, green, blue, alpha; top row first
};

// The reference picture, through libpng's simplified reader. That reader
// takes 16-bit files for linear light and would convert them to sRGB on the
// way to 8 bits, so those are read as 16 bits and scaled here. (Its linear
// output premultiplies alpha; only opaque pixels are compared.)
Rgba ReadReferencePng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgba result;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return result;
  // Linear output keeps the 16-bit samples, and the loop below takes them to 8 bits; every other
  // file comes out as 8-bit RGBA directly.
  const bool wide = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  image.format = wide ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for packed top-down rows, which the 4 × (y × width + x) indexing in
  // CountDifferences relies on.
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return result;
  }
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  if (!wide) {
    result.pixels = std::move(bytes);
    return result;
  }
  result.pixels.resize(bytes.size() / 2);
  for (size_t i = 0; i < result.pixels.size(); ++i) {
    uint16_t sample;
    // The buffer holds 16-bit samples as native values; memcpy reads one without an unaligned
    // access.
    std::memcpy(&sample, &bytes[2 * i], 2);
    // This rounds to nearest. 65535 gives 255, and 0x8080 (257 × 128) gives (8388480 + 32767) /
    // 65535 = 128.
    result.pixels[i] = static_cast<uint8_t>((sample * 255u + 32767u) / 65535u);
  }
  return result;
}

// Compares every pixel's alpha (255 without an alpha channel) and the
// colour of every pixel the reference shows opaque, each channel within
// `tolerance`; returns how many differ and reports the first.
int CountDifferences(const BitmapView& bitmap, const Rgba& reference, int tolerance) {
  // Each channel may differ by up to the tolerance; 0 demands equality.
  auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  int differences = 0;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      const uint8_t* want = &reference.pixels[4 * (static_cast<size_t>(y) * reference.width + x)];
      const int alpha = AlphaOf(bitmap.PixelAt(x, y));
      if (!near(alpha, want[3])) {
        // Only the first difference is reported, so a wholly wrong picture yields one message and
        // a count.
        if (differences++ == 0) {
          ADD_FAILURE() << "first difference at (" << x << ", " << y << "): alpha " << alpha
                        << ", want " << int(want[3]);
        }
        // A pixel with the wrong alpha is counted once, and its colour is not looked at.
        continue;
      }
      // Only opaque reference pixels have their colour compared; the others are checked by alpha
      // alone.
      if (want[3] != 255) continue;
      const Colour got = bitmap.ColourAt(x, y);
      if (!near(RedOf(got), want[0]) || !near(GreenOf(got), want[1]) ||
          !near(BlueOf(got), want[2])) {
        if (differences++ == 0) {
          ADD_FAILURE() << "first difference at (" << x << ", " << y << "): got 0x"
                        << std::hex << got << ", want 0x"
                        << MakeColour(want[0], want[1], want[2]);
        }
      }
    }
  }
  return differences;
}

// The layout an opaque picture is held in: palette indices at the file's
// depth up to 8 bits, else blue, green, red.
PixelLayout OpaqueLayoutOf(const std::vector<uint8_t>& file) {
  // kHeaderSize is the offset of the info header's size field. A 12-byte header keeps its 16-bit
  // depth at +10 and every larger one at +14, as ReadDibHeader reads them.
  const size_t info = bmp::kHeaderSize;
  const int bits = Get32(&file[info]) == 12 ? Get16(&file[info + 10]) : Get16(&file[info + 14]);
  // Paletted files are expected as indices at their own depth, so a 4-bit file gives a 4-bit
  // palette layout, not a wider one.
  if (bits <= 8) return {Channels::kPalette, static_cast<uint8_t>(bits)};
  return kBgr8;
}

void ExpectMatchesReference(const Result<Picture>& picture, const std::string& reference_name,
                            PixelLayout expected_opaque, int tolerance = 0) {
  ASSERT_TRUE(picture.ok()) << picture.status().cause();
  const Bitmap& bitmap = picture.value().pixels;
  const Rgba reference = ReadReferencePng(CorpusDir() / kSuite / "html" / reference_name);
  ASSERT_GT(reference.width, 0) << "reference " << reference_name << " unreadable";
  // Alpha comes with a reference that has some; an opaque one gets none.
  bool transparent = false;
  // The alpha bytes are every fourth byte from index 3; any one below 255 makes the reference
  // transparent.
  for (size_t i = 3; i < reference.pixels.size(); i += 4) transparent |= reference.pixels[i] != 255;
  // A transparent reference requires kBgra8, and an opaque one the layout OpaqueLayoutOf
  // predicted. So an alpha channel the picture does not show fails here.
  EXPECT_EQ(bitmap.layout(), transparent ? kBgra8 : expected_opaque);
  // Sizes are asserted first because CountDifferences walks the reference's size over the bitmap.
  ASSERT_EQ(bitmap.width(), reference.width);
  ASSERT_EQ(bitmap.height(), reference.height);
  EXPECT_EQ(CountDifferences(bitmap.View(), reference, tolerance), 0);
}

std::string ReferenceFor(const std::string& bmp_name,
                         const std::map<std::string, std::string>& others) {
  const auto found = others.find(bmp_name);
  if (found != others.end()) return found->second;
  // By default the reference shares the file's stem, so pal8.bmp pairs with pal8.png. The maps
  // list the files whose pictures match another file's reference.
  return bmp_name.substr(0, bmp_name.rfind('.')) + ".png";
}

std::string NameOfParam(const ::testing::TestParamInfo<std::string>& info) {
  return TestNameOf(info.param);
}

// ---------------------------------------------------------------------------
// The suite's good files: every one loads with the pixels of its reference
// picture.

const std::map<std::string, std::string> kGoodReferences = {
    {"pal1wb.bmp", "pal1.png"},        {"pal4rle.bmp", "pal4.png"},
    {"pal8-0.bmp", "pal8.png"},        {"pal8rle.bmp", "pal8.png"},
    {"pal8topdown.bmp", "pal8.png"},   {"pal8os2.bmp", "pal8.png"},
    {"pal8v4.bmp", "pal8.png"},        {"pal8v5.bmp", "pal8.png"},
    {"pal8nonsquare.bmp", "pal8nonsquare-e.png"},
    {"rgb16bfdef.bmp", "rgb16.png"},   {"rgb16-565pal.bmp", "rgb16-565.png"},
    {"rgb24pal.bmp", "rgb24.png"},     {"rgb32.bmp", "rgb24.png"},
    {"rgb32bf.bmp", "rgb24.png"},      {"rgb32bfdef.bmp", "rgb24.png"},
};

class BmpSuiteGood : public ::testing::TestWithParam<std::string> {};

TEST_P(BmpSuiteGood, LoadsWithReferencePixels) {
  const std::vector<uint8_t> file = ReadFileBytes(CorpusDir() / kSuite / "g" / GetParam());
  ASSERT_FALSE(file.empty());
  ExpectMatchesReference(Decode(file), ReferenceFor(GetParam(), kGoodReferences),
                         OpaqueLayoutOf(file));
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteGood,
                         ::testing::ValuesIn(CorpusFiles("bmpsuite/g", ".bmp")),
                         NameOfParam);

TEST(BmpSuite, CorpusIsPresent) {
  // Minimum counts make an absent or emptied corpus fail, since the parameterized suites would
  // otherwise have no cases to run. The corpus path is printed to help find it.
  EXPECT_GE(CorpusFiles("bmpsuite/g", ".bmp").size(), 20u) << CorpusDir();
  EXPECT_GE(CorpusFiles("bmpsuite/b", ".bmp").size(), 10u);
  EXPECT_GE(CorpusFiles("bmpsuite/q", ".bmp").size(), 10u);
}

// ---------------------------------------------------------------------------
// Questionable files: each loads or is refused, never worse. Those listed
// here must load with their reference's pixels (RLE pixels that the data
// skips take palette index 0, the "-0" references; profiles are not
// applied, so files that rely on one are not listed). Channels of unusual
// widths may differ by one from the references, which round differently.

const std::map<std::string, std::string> kQuestionableThatLoad = {
    {"pal1p1.bmp", "pal1p1.png"},          {"pal2.bmp", "pal2.png"},
    {"pal2color.bmp", "pal2color.png"},    {"pal4rletrns.bmp", "pal4rletrns-0.png"},
    {"pal4rlecut.bmp", "pal4rlecut-0.png"}, {"pal8rletrns.bmp", "pal8rletrns-0.png"},
    {"pal8rlecut.bmp", "pal8rlecut-0.png"}, {"pal8offs.bmp", "pal8.png"},
    {"pal8oversizepal.bmp", "pal8.png"},   {"pal8os2-hs.bmp", "pal8.png"},
    {"pal8os2-sz.bmp", "pal8.png"},        {"pal8os2sp.bmp", "pal8.png"},
    {"pal8os2v2.bmp", "pal8.png"},         {"pal8os2v2-16.bmp", "pal8.png"},
    {"pal8os2v2-sz.bmp", "pal8.png"},      {"pal8os2v2-40sz.bmp", "pal8.png"},
    {"rgb16-231.bmp", "rgb16-231.png"},    {"rgb16-3103.bmp", "rgb16-3103.png"},
    {"rgb16faketrns.bmp", "rgb16.png"},    {"rgb24largepal.bmp", "rgb24.png"},
    {"rgb24lprof.bmp", "rgb24.png"},       {"rgb24prof.bmp", "rgb24.png"},
    {"rgb32-111110.bmp", "rgb24.png"},     {"rgb32-7187.bmp", "rgb32-7187.png"},
    {"rgb32-xbgr.bmp", "rgb24.png"},       {"rgb32fakealpha.bmp", "rgb24.png"},
    {"rgb32h52.bmp", "rgb24.png"},         {"rgba16-1924.bmp", "rgba16-1924.png"},
    {"rgba16-4444.bmp", "rgba16-4444.png"}, {"rgba16-5551.bmp", "rgba16-5551.png"},
    {"rgba32-1.bmp", "rgba32.png"},        {"rgba32-2.bmp", "rgba32.png"},
    {"rgba32-1010102.bmp", "rgba32-1010102.png"},
    {"rgba32-61754.bmp", "rgba32-61754.png"}, {"rgba32-81284.bmp", "rgba32-81284.png"},
    {"rgba32abf.bmp", "rgba32.png"},       {"rgba32h56.bmp", "rgba32.png"},
};

class BmpSuiteQuestionable : public ::testing::TestWithParam<std::string> {};

TEST_P(BmpSuiteQuestionable, LoadsRightOrIsRefused) {
  const std::vector<uint8_t> file = ReadFileBytes(CorpusDir() / kSuite / "q" / GetParam());
  ASSERT_FALSE(file.empty());
  const Result<Picture> picture = Decode(file);
  const auto expected = kQuestionableThatLoad.find(GetParam());
  if (expected != kQuestionableThatLoad.end()) {
    // Listed files are compared with a tolerance of 1 for channels of unusual widths.
    ExpectMatchesReference(picture, expected->second, OpaqueLayoutOf(file), 1);
  } else if (picture.ok()) {
    // An unlisted file that loads need only have a positive size.
    EXPECT_GT(picture.value().pixels.width(), 0);
    EXPECT_GT(picture.value().pixels.height(), 0);
  } else {
    ExpectRefusedAsBmp(picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteQuestionable,
                         ::testing::ValuesIn(CorpusFiles("bmpsuite/q", ".bmp")),
                         NameOfParam);

// ---------------------------------------------------------------------------
// Bad files: every one is refused.

class BmpSuiteBad : public ::testing::TestWithParam<std::string> {};

TEST_P(BmpSuiteBad, IsRefused) {
  const std::vector<uint8_t> file = ReadFileBytes(CorpusDir() / kSuite / "b" / GetParam());
  // Every bad file must be refused with a damaged, unsupported or size cause.
  ExpectRefusedAsBmp(Decode(file));
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteBad,
                         ::testing::ValuesIn(CorpusFiles("bmpsuite/b", ".bmp")),
                         NameOfParam);

// ---------------------------------------------------------------------------
// Hand-made files.

const std::vector<Colour> kTwoColours = {MakeColour(0, 0, 0), MakeColour(255, 255, 255)};

// 4 × 2 pixels, 8 bits, two palette entries, index 0 and 1 alternating.
std::vector<uint8_t> SmallPaletted() {
  // 8 bits at width 4 makes a 4-byte stride with no padding, and the first stored row, 0 1 0 1, is
  // the picture's bottom row.
  return BuildBmp({.width = 4, .height = 2, .bits = 8, .colours_used = 2,
                   .palette = kTwoColours, .pixels = {0, 1, 0, 1, 1, 0, 1, 0}});
}

// 2 × 2 pixels, 24 bits.
std::vector<uint8_t> Small24() {
  // Width 2 at 24 bits is 6 bytes, padded to 8, hence the two zeros ending each stored row: 16
  // bytes of pixels in all.
  return BuildBmp({.width = 2, .height = 2, .bits = 24,
                   .pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}});
}

// An RLE8 picture of 4 × 2 pixels over a 4-colour palette.
std::vector<uint8_t> Rle8(std::vector<uint8_t> data, int32_t width = 4, int32_t height = 2) {
  // Compression 1 is RLE8. Entry 0 is a grey distinct from the three pure colours, so the pixels
  // it fills are easy to see.
  return BuildBmp({.width = width, .height = height, .bits = 8, .compression = 1,
                   .colours_used = 4,
                   .palette = {MakeColour(9, 9, 9), MakeColour(255, 0, 0),
                               MakeColour(0, 255, 0), MakeColour(0, 0, 255)},
                   .pixels = std::move(data)});
}

// Takes the file by value and returns the patched copy, so patches can nest, as in
// pixels_far_wider_than_tall.
std::vector<uint8_t> With32(std::vector<uint8_t> file, size_t at, uint32_t value) {
  Put32(file, at, value);
  return file;
}

std::vector<uint8_t> With16(std::vector<uint8_t> file, size_t at, uint32_t value) {
  Put16(file, at, value);
  return file;
}

// Drops bytes from the end, leaving rows or masks cut off.
std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

struct HostileCase {
  const char* name;
  std::vector<uint8_t> file;
  // Most cases are damaged files, hence this default.
  StatusCode code = StatusCode::kDamaged;
};

// A 100-byte file that claims 100000 × 100000 pixels of 24 bits.
std::vector<uint8_t> HugeClaim() {
  // Cutting the file to 100 bytes and setting the file-size field to match leaves the dimensions
  // as the only false claim. At 24 bits, 100000 × 100000 would take 300000-byte rows, 30000000000
  // bytes in all.
  std::vector<uint8_t> huge = Small24();
  huge.resize(100);
  Put32(huge, bmp::kFileSize, 100);
  Put32(huge, bmp::kWidth, 100000);
  Put32(huge, bmp::kHeight, 100000);
  return huge;
}

std::vector<HostileCase> HostileCases() {
  // This is a 2 × 1 file with 5-6-5 masks. The bit-field cases patch the red mask at first_mask
  // and the blue mask at first_mask + 8.
  const std::vector<uint8_t> bitfields16 = BuildBmp(
      {.width = 2, .height = 1, .bits = 16, .compression = 3,
       .masks = {0xF800, 0x07E0, 0x001F}, .pixels = {0, 0, 0, 0}});
  const size_t first_mask = bmp::kHeadersEnd;
  constexpr StatusCode kUnsupported = StatusCode::kUnsupported;

  // kUnknownFormat is expected where the BM signature is absent. kUnsupported is expected for
  // sound kinds left undecoded (64 bits, JPEG, PNG, CMYK), and kTooLarge for sizes beyond the
  // default limit, such as width INT32_MAX. Everything else is damaged. Each bit-field case breaks
  // one mask: blue set to 0, red split as 0xF00F, or red reaching above 16 bits.
  // bitfields_masks_cut_off sets the pixel offset and file size to 54, then cuts 16 bytes off the
  // end.
  return {
      {"empty", {}, StatusCode::kUnknownFormat},
      {"not_bm", With16(Small24(), 0, 'B' | ('A' << 8)), StatusCode::kUnknownFormat},
      {"signature_only", {'B', 'M'}},
      {"huge_claim_in_100_bytes", HugeClaim(), StatusCode::kTooLarge},
      {"width_negative", With32(Small24(), bmp::kWidth, static_cast<uint32_t>(-2))},
      {"width_zero", With32(Small24(), bmp::kWidth, 0)},
      {"width_int32_max", With32(Small24(), bmp::kWidth, 0x7FFFFFFF), StatusCode::kTooLarge},
      {"height_zero", With32(Small24(), bmp::kHeight, 0)},
      {"height_int32_min", With32(Small24(), bmp::kHeight, 0x80000000)},
      {"planes_two", With16(Small24(), bmp::kPlanes, 2)},
      {"bits_zero", With16(Small24(), bmp::kBits, 0)},
      {"bits_three", With16(Small24(), bmp::kBits, 3)},
      {"bits_sixty_four", With16(Small24(), bmp::kBits, 64), kUnsupported},
      {"header_size_66", With32(Small24(), bmp::kHeaderSize, 66)},
      {"header_size_huge", With32(Small24(), bmp::kHeaderSize, 0xFFFFFFF0)},
      {"embedded_jpeg", With32(Small24(), bmp::kCompression, 4), kUnsupported},
      {"embedded_png", With32(Small24(), bmp::kCompression, 5), kUnsupported},
      {"cmyk", With32(Small24(), bmp::kCompression, 11), kUnsupported},
      {"unknown_compression", With32(Small24(), bmp::kCompression, 0x1000)},
      {"pixel_offset_past_end", With32(Small24(), bmp::kPixelOffset, 0xFFFFFFF0)},
      {"pixel_offset_inside_headers", With32(Small24(), bmp::kPixelOffset, 20)},
      {"rows_cut_short", With32(Cut(Small24(), 1), bmp::kFileSize, 69)},
      {"file_size_beyond_file", With32(Small24(), bmp::kFileSize, 0x7FFFFFFF)},
      {"image_size_beyond_file", With32(Small24(), bmp::kImageSize, 0x7FFFFFFF)},
      {"pixels_far_wider_than_tall",
       With32(With32(Small24(), bmp::kXDensity, 30000000), bmp::kYDensity, 3)},
      {"colours_used_overflowing", With32(SmallPaletted(), bmp::kColoursUsed, 0xFFFFFFFF)},
      {"colours_used_past_pixels", With32(SmallPaletted(), bmp::kColoursUsed, 3)},
      {"index_past_short_palette",
       BuildBmp({.width = 4, .height = 1, .bits = 8, .colours_used = 2,
                 .palette = kTwoColours, .pixels = {0, 1, 2, 0}})},
      {"one_bit_index_past_one_colour",
       BuildBmp({.width = 3, .height = 1, .bits = 1, .colours_used = 1,
                 .palette = {MakeColour(0, 0, 0)}, .pixels = {0x20, 0, 0, 0}})},
      {"bitfields_zero_mask", With32(bitfields16, first_mask + 8, 0)},
      {"bitfields_split_mask", With32(bitfields16, first_mask, 0xF00F)},
      {"bitfields_mask_beyond_16_bits", With32(bitfields16, first_mask, 0x1F0000)},
      {"bitfields_on_24_bits", With16(bitfields16, bmp::kBits, 24)},
      {"bitfields_masks_cut_off",
       Cut(With32(With32(bitfields16, bmp::kPixelOffset, 54), bmp::kFileSize, 54), 16)},
      {"rle_top_down", With32(Rle8({2, 1, 2, 1, 0, 0, 2, 1, 2, 1, 0, 1}), bmp::kHeight,
                              static_cast<uint32_t>(-2))},
      {"rle8_on_four_bits", With16(Rle8({0, 1}), bmp::kBits, 4)},
      {"rle_run_past_row_end", Rle8({5, 1, 0, 1})},
      {"rle_literal_past_row_end", Rle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1})},
      {"rle_literal_past_data_end", Rle8({0, 4, 1, 1})},
      {"rle_delta_past_right_edge", Rle8({2, 1, 0, 2, 3, 0, 0, 1})},
      {"rle_delta_past_top", Rle8({0, 2, 0, 3, 0, 1})},
      {"rle_delta_cut_off", Rle8({0, 2, 1})},
      {"rle_end_of_line_past_top", Rle8({0, 0, 0, 0, 0, 0, 0, 1})},
      {"rle_ends_before_picture", Rle8({4, 1, 0, 0, 2, 1})},
      {"rle_index_past_palette", Rle8({4, 4, 0, 0, 4, 1, 0, 1})},
      // 32 megapixels from two bytes: an immediate end of the picture.
      {"rle_bomb", Rle8({0, 1}, 8192, 4096)},
      {"rle_data_past_file_end", With32(Rle8({4, 1, 0, 1}), bmp::kImageSize, 400)},
      {"rle4_run_past_row_end",
       BuildBmp({.width = 3, .height = 1, .bits = 4, .compression = 2, .colours_used = 2,
                 .palette = kTwoColours, .pixels = {4, 0x11, 0, 1}})},
  };
}

TEST(BmpReaderHostile, RefusesEveryCaseSayingWhy) {
  for (const HostileCase& hostile : HostileCases()) {
    SCOPED_TRACE(hostile.name);
    const Result<Picture> picture = Decode(hostile.file);
    ASSERT_FALSE(picture.ok());
    EXPECT_EQ(picture.status().code(), hostile.code) << picture.status().cause();
    // Files without the signature are not taken as BMP, so their cause carries no format prefix
    // and is not checked for one.
    if (hostile.code != StatusCode::kUnknownFormat) ExpectRefusedAsBmp(picture);
  }
}

TEST(BmpReaderHostile, HugeClaimIsRefusedEvenUnderAGenerousLimit) {
  // The default limit refuses it by its size; under any limit the rows the
  // file lacks are noticed before any pixel memory is had.
  const Result<Picture> limited = Decode(HugeClaim());
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.status().cause(), "100000 × 100000 is beyond the memory limit");
  // Under a 2^62 limit the size passes. The check that the source holds 300000 × 100000 bytes of
  // rows then refuses the file as damaged, before any bitmap is created.
  const Result<Picture> generous = Decode(HugeClaim(), Limits{uint64_t{1} << 62});
  ASSERT_FALSE(generous.ok());
  EXPECT_EQ(generous.status().code(), StatusCode::kDamaged);
  EXPECT_EQ(generous.status().cause(), "BMP: pixel rows cut short");
}

TEST(BmpReader, MemoryLimitIsCheckedAtTheFilesOwnDepth) {
  // The need of a picture at the bits of the layout it is held in (16 bits
  // as 24, 32 bits as 24 without alpha): exactly that much is enough, a
  // byte less is not.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t width, height;
    int bits;
  };
  // The 2-bit row byte 0x1B holds indices 0, 1, 2 and 3, high bits first. The 1-bit file's 40
  // pixels take 5 bytes, padded to 8 per row, so 16 bytes in all.
  const std::vector<Case> cases = {
      {"24_bits", Small24(), 2, 2, 24},
      {"8_bits", SmallPaletted(), 4, 2, 8},
      {"2_bits",
       BuildBmp({.width = 4, .height = 1, .bits = 2, .colours_used = 4,
                 .palette = {0, 1, 2, 3}, .pixels = {0x1B, 0, 0, 0}}),
       4, 1, 2},
      {"1_bit",
       BuildBmp({.width = 40, .height = 2, .bits = 1, .colours_used = 2,
                 .palette = kTwoColours, .pixels = std::vector<uint8_t>(16)}),
       40, 2, 1},
      {"rle8", Rle8({4, 1, 0, 0, 4, 2, 0, 1}), 4, 2, 8},
      {"16_bits",
       BuildBmp({.width = 2, .height = 1, .bits = 16, .pixels = {0, 0, 0, 0}}), 2, 1, 24},
      {"32_bits_opaque",
       BuildBmp({.width = 2, .height = 1, .bits = 32, .pixels = std::vector<uint8_t>(8)}),
       2, 1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PictureMemoryNeed is taken at the held bits. A limit equal to it must load, and one byte
    // less must be refused with the size wording.
    const uint64_t need = PictureMemoryNeed(c.width, c.height, c.bits);
    EXPECT_TRUE(Decode(c.file, Limits{need}).ok());
    const Result<Picture> refused = Decode(c.file, Limits{need - 1});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.status().code(), StatusCode::kTooLarge);
    EXPECT_EQ(refused.status().cause(), std::to_string(c.width) + " × " +
                                            std::to_string(c.height) +
                                            " is beyond the memory limit");
  }
}

TEST(BmpReader, TwentyFourBitRowsOfEitherOrderComeOutTopRowFirst) {
  // Stored rows: (1,2,3) (4,5,6), then (7,8,9) (10,11,12), as blue, green,
  // red; bottom-up the second stored row is the picture's top row.
  const Colour a = MakeColour(3, 2, 1), b = MakeColour(6, 5, 4), c = MakeColour(9, 8, 7),
               d = MakeColour(12, 11, 10);
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(Small24()))), (std::vector<Colour>{c, d, a, b}));
  // A negative height makes the rows top-down, so stored order is picture order.
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(With32(Small24(), bmp::kHeight,
                                             static_cast<uint32_t>(-2))))),
            (std::vector<Colour>{a, b, c, d}));
}

TEST(BmpReader, ThirtyTwoBitPixelsDropTheirFourthByte) {
  // BI_RGB at 32 bits has no alpha mask, so the fourth bytes 0xFF and 0x80 are dropped and the
  // layout is kBgr8.
  const Result<Picture> picture = Decode(BuildBmp(
      {.width = 2, .height = 1, .bits = 32, .pixels = {1, 2, 3, 0xFF, 4, 5, 6, 0x80}}));
  const Bitmap& pixels = PixelsOf(picture);
  ASSERT_EQ(pixels.layout(), kBgr8);
  EXPECT_EQ(std::vector<uint8_t>(pixels.Row(0), pixels.Row(0) + 6),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(BmpReader, ResolutionIsCarriedWhenBothValuesArePositive) {
  const Result<Picture> picture = Decode(
      With32(With32(Small24(), bmp::kXDensity, 11811), bmp::kYDensity, 5906));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.value().metadata.resolution,
            (Resolution{Resolution::Unit::kPerMetre, 11811, 5906}));
  // A y density of 0 or of -5 leaves default metadata with no resolution at all.
  for (const uint32_t y : {0u, static_cast<uint32_t>(-5)}) {
    const Result<Picture> none =
        Decode(With32(With32(Small24(), bmp::kXDensity, 11811), bmp::kYDensity, y));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value().metadata, PictureMetadata{});
  }
}

// Colours of the picture's rows, top row first.
TEST(BmpReaderRle, SkippedPixelsTakeIndexZero) {
  const Colour k0 = MakeColour(9, 9, 9), red = MakeColour(255, 0, 0),
               blue = MakeColour(0, 0, 255);
  // Bottom row: one red, a delta of 2 right and 1 up, then one blue on the
  // top row at x = 3; the end of the picture leaves the rest.
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(Rle8({1, 1, 0, 2, 2, 1, 1, 3, 0, 1})))),
            (std::vector<Colour>{k0, k0, k0, blue, red, k0, k0, k0}));
}

TEST(BmpReaderRle, LiteralsAndDataEndingWithThePicture) {
  const Colour red = MakeColour(255, 0, 0), green = MakeColour(0, 255, 0),
               blue = MakeColour(0, 0, 255), k0 = MakeColour(9, 9, 9);
  // A 3-pixel literal (padded to 4 bytes) and a run, an end of line, then
  // the top row whole with no end-of-picture code.
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(Rle8({0, 3, 1, 2, 3, 0, 1, 0, 0, 0, 4, 2})))),
            (std::vector<Colour>{green, green, green, green, red, green, blue, k0}));
}

TEST(BmpReaderRle, Rle4RunsAlternateNibblesOverAnOddWidth) {
  const std::vector<Colour> palette = {MakeColour(0, 0, 0), MakeColour(255, 0, 0),
                                       MakeColour(0, 0, 255)};
  // 3,0x12 is a run of three pixels alternating nibbles 1 and 2, giving 1, 2, 1; then 0,1 ends the
  // picture.
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(
                BuildBmp({.width = 3, .height = 1, .bits = 4, .compression = 2,
                          .colours_used = 3, .palette = palette, .pixels = {3, 0x12, 0, 1}})))),
            (std::vector<Colour>{palette[1], palette[2], palette[1]}));
}

TEST(BmpReaderBitfields, SixteenBitMasksGiveTheirColours) {
  // 5-6-5: pure red and pure green; then the default 5-5-5 with a mid grey
  // (16 of 31 scales to 132).
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(
                BuildBmp({.width = 2, .height = 1, .bits = 16, .compression = 3,
                          .masks = {0xF800, 0x07E0, 0x001F},
                          .pixels = {0x00, 0xF8, 0xE0, 0x07}})))),
            (std::vector<Colour>{MakeColour(255, 0, 0), MakeColour(0, 255, 0)}));
  const uint16_t grey = (16 << 10) | (16 << 5) | 16;
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(BuildBmp(
                {.width = 1, .height = 1, .bits = 16,
                 .pixels = {static_cast<uint8_t>(grey), static_cast<uint8_t>(grey >> 8), 0,
                            0}})))),
            (std::vector<Colour>{MakeColour(132, 132, 132)}));
}

// Alpha only from a stated alpha mask, and not when every alpha is 0 or
// every one 255; BI_RGB's fourth byte is never alpha.
TEST(BmpReaderBitfields, AlphaComesFromAnAlphaMaskOnly) {
  struct Case {
    const char* name;
    DibLayout layout;
    PixelLayout format;
    std::vector<uint32_t> bgra;  // 0xAARRGGBB per pixel, alpha 0xFF when opaque
  };
  // In the first case, bytes 10 20 30 40 read as 0x40302010: red 0x10, green 0x20, blue 0x30,
  // alpha 0x40. The second pixel's alpha of 0 makes the alpha mixed, hence kBgra8. In the 4-4-4-4
  // case, 0x8321 gives red 3, green 2, blue 1 and alpha 8 of 15, scaled to 0x33, 0x22, 0x11 and
  // 0x88; for red, (3 × 255 + 7) / 15 = 51.
  const Case cases[] = {
      {"alpha bit fields, red byte first",
       {.width = 2, .height = 1, .bits = 32, .compression = 6,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        .pixels = {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x00}},
       kBgra8,
       {0x40102030, 0x00102030}},
      {"16-bit 4-4-4-4",
       {.width = 1, .height = 1, .bits = 16, .compression = 6,
        .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
        .pixels = {0x21, 0x83, 0, 0}},
       kBgra8,
       {0x88332211}},
      {"a stated mask with every alpha 0",
       {.width = 1, .height = 1, .bits = 32, .compression = 6,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        .pixels = {0x30, 0x20, 0x10, 0x00}},
       kBgr8,
       {0xFF102030}},
      {"a stated mask with every alpha 255",
       {.width = 1, .height = 1, .bits = 32, .compression = 6,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        .pixels = {0x30, 0x20, 0x10, 0xFF}},
       kBgr8,
       {0xFF102030}},
      {"BI_RGB with a fourth byte",
       {.width = 1, .height = 1, .bits = 32, .pixels = {0x30, 0x20, 0x10, 0x80}},
       kBgr8,
       {0xFF102030}},
  };
  for (const Case& c : cases) {
    const Result<Picture> picture = Decode(BuildBmp(c.layout));
    ASSERT_TRUE(picture.ok()) << c.name << ": " << picture.status().cause();
    const Bitmap& pixels = picture.value().pixels;
    ASSERT_EQ(pixels.layout(), c.format) << c.name;
    std::vector<uint32_t> got;
    for (int32_t x = 0; x < pixels.width(); ++x) {
      // Held bytes run blue, green, red, then any alpha. got packs them as 0xAARRGGBB, with 0xFF
      // when the layout has no alpha.
      const uint8_t* p = pixels.Row(0) + x * BytesPerPixel(pixels.layout());
      const uint32_t alpha = pixels.layout() == kBgra8 ? p[3] : 0xFF;
      got.push_back(alpha << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
    EXPECT_EQ(got, c.bgra) << c.name;
  }
}

// Indices are held at the file's depth with its colours as opaque entries
// (the stored fourth byte is not alpha), run-length data included.
TEST(BmpReader, PalettePicturesAreHeldAsIndicesAtTheirDepth) {
  const std::vector<Colour> colours = {MakeColour(10, 20, 30), MakeColour(200, 100, 50),
                                       MakeColour(0, 0, 255)};
  struct Case {
    const char* name;
    DibLayout layout;
    std::vector<uint8_t> top_row;  // the bitmap's bytes for the top row
  };
  // 0xA5 0xC0 hold the 1-bit file's 10 indices. RLE4's 3,0x12 gives 1, 2, 1, packed at 4 bits as
  // 0x12 0x10. RLE8's 2,2,1,1 gives 2, 2, 1.
  const Case cases[] = {
      {"1 bit", {.width = 10, .height = 1, .bits = 1, .colours_used = 2,
                 .pixels = {0xA5, 0xC0, 0, 0}},
       {0xA5, 0xC0}},
      {"2 bits", {.width = 5, .height = 1, .bits = 2, .colours_used = 3,
                  .pixels = {0x19, 0x40, 0, 0}},
       {0x19, 0x40}},
      {"4 bits", {.width = 3, .height = 1, .bits = 4, .colours_used = 3,
                  .pixels = {0x21, 0x00, 0, 0}},
       {0x21, 0x00}},
      {"8 bits", {.width = 3, .height = 1, .bits = 8, .colours_used = 3,
                  .pixels = {2, 0, 1, 0}},
       {2, 0, 1}},
      {"RLE8", {.width = 3, .height = 1, .bits = 8, .compression = 1, .colours_used = 3,
                .pixels = {2, 2, 1, 1, 0, 1}},
       {2, 2, 1}},
      {"RLE4", {.width = 3, .height = 1, .bits = 4, .compression = 2, .colours_used = 3,
                .pixels = {3, 0x12, 0, 1}},
       {0x12, 0x10}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets as many palette entries as its colours_used.
    c.layout.palette.assign(colours.begin(), colours.begin() + c.layout.colours_used);
    std::vector<uint8_t> file = BuildBmp(c.layout);
    // A nonzero unused byte in the first entry must still come out as an opaque entry.
    file[bmp::kHeadersEnd + 3] = 0x7F;  // the first entry's unused byte
    const Result<Picture> picture = Decode(file);
    const Bitmap& pixels = PixelsOf(picture);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.layout(), (PixelLayout{Channels::kPalette, static_cast<uint8_t>(c.layout.bits)}));
    std::vector<uint32_t> entries;
    for (size_t i = 0; i < c.layout.palette.size(); ++i) {
      entries.push_back(colours[i] | 0xFF000000);
    }
    EXPECT_EQ(pixels.palette(), entries);
    EXPECT_EQ(std::vector<uint8_t>(pixels.Row(0), pixels.Row(0) + c.top_row.size()), c.top_row);
  }
}

TEST(BmpReader, BottomUpPalettedRowsComeOutTopRowFirst) {
  // The file's first row is the picture's bottom row.
  const Colour k = kTwoColours[0], w = kTwoColours[1];
  // The stored bottom row 0 1 0 1 and top row 1 0 1 0 come out top row first: w k w k, then k w k
  // w.
  EXPECT_EQ(ColoursOf(PixelsOf(Decode(SmallPaletted()))),
            (std::vector<Colour>{w, k, w, k, k, w, k, w}));
}

TEST(BmpReader, SignatureIsBmAlone) {
  const std::vector<uint8_t> bm = {'B', 'M'};
  const std::vector<uint8_t> ba = {'B', 'A', 0, 0};
  // The two bytes BM alone are enough; BA and a lone B are not.
  EXPECT_TRUE(HasBmpSignature(bm));
  EXPECT_TRUE(HasBmpSignature(Small24()));
  EXPECT_FALSE(HasBmpSignature(ba));
  EXPECT_FALSE(HasBmpSignature(std::span<const uint8_t>(bm).first(1)));
}

}  // namespace
}  // namespace wt

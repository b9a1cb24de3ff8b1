#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/bmp/tests/reader_test_support.h"
#include "codecs/ico/ico_codec.h"
#include "core/byte_source.h"
#include "core/limits.h"

namespace wt {
namespace {

using testing::Append16;
using testing::Append32;
using testing::BuildDib;
using testing::ColoursOf;
using testing::DibLayout;
using testing::Put16;
using testing::Put32;

// A bitmap entry: the colour rows, then the AND mask rows (both bottom-up
// and padded), under a header that states twice the icon's height.
std::vector<uint8_t> BitmapPayload(int32_t width, int32_t height, uint16_t bits,
                                   std::vector<Colour> palette, std::vector<uint8_t> colour_rows,
                                   std::vector<uint8_t> mask_rows) {
  DibLayout layout{.width = width, .height = 2 * height, .bits = bits,
               .colours_used = static_cast<uint32_t>(palette.size()),
               .palette = std::move(palette), .pixels = std::move(colour_rows)};
  layout.pixels.insert(layout.pixels.end(), mask_rows.begin(), mask_rows.end());
  return BuildDib(layout);
}

// An empty bitmap entry of the given size and depth: zero rows, zero mask.
std::vector<uint8_t> PlainPayload(int32_t width, int32_t height, uint16_t bits) {
  const size_t colour_stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t mask_stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  std::vector<Colour> palette;
  if (bits <= 8) palette.assign(size_t{1} << bits, MakeColour(1, 2, 3));
  return BitmapPayload(width, height, bits, palette,
                       std::vector<uint8_t>(colour_stride * height),
                       std::vector<uint8_t>(mask_stride * height));
}

// The directory (stating `type`) and the payloads one after another.
std::vector<uint8_t> BuildIco(const std::vector<std::vector<uint8_t>>& payloads,
                              uint16_t type = 1) {
  std::vector<uint8_t> file;
  Append16(file, 0);
  Append16(file, type);
  Append16(file, static_cast<uint32_t>(payloads.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * payloads.size());
  for (const auto& payload : payloads) {
    // Width, height, colours and reserved bytes: the reader goes by the
    // payload, so they are left at 0 as many writers do.
    Append32(file, 0);
    Append16(file, 1);
    Append16(file, 0);
    Append32(file, static_cast<uint32_t>(payload.size()));
    Append32(file, offset);
    offset += static_cast<uint32_t>(payload.size());
  }
  for (const auto& payload : payloads) file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

Result<Picture> Decode(const std::vector<uint8_t>& file, const Limits& limits = {}) {
  return DecodeIco(MemorySource(file), limits);
}

// The icon's colours, whatever their alpha; empty (with a failure) when the
// file was refused.
std::vector<Colour> Shown(const Result<Picture>& picture) {
  EXPECT_TRUE(picture.ok()) << picture.status().cause();
  if (!picture.ok()) return {};
  EXPECT_EQ(picture.value().metadata, PictureMetadata{});
  return ColoursOf(picture.value().pixels);
}

// Each pixel's alpha, top row first; 255 each for pixels without alpha.
std::vector<uint8_t> AlphasOf(const Result<Picture>& picture) {
  if (!picture.ok()) return {};
  const BitmapView view = picture.value().pixels.View();
  std::vector<uint8_t> alphas;
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) {
      alphas.push_back(view.layout == kBgra8 ? view.Row(y)[4 * x + 3] : 255);
    }
  }
  return alphas;
}

const Colour kRed = MakeColour(255, 0, 0);
const Colour kGreen = MakeColour(0, 255, 0);
const Colour kBlue = MakeColour(0, 0, 255);
const Colour kWhite = MakeColour(255, 255, 255);
const Colour kBlack = MakeColour(0, 0, 0);

struct DepthCase {
  const char* name;
  uint16_t bits;
  std::vector<Colour> palette;
  std::vector<uint8_t> colour_rows;  // 3 × 2 pixels, bottom row first
  std::vector<Colour> expected;      // top row first
};

// Every depth: a 3 × 2 icon whose bottom row is red, green, blue and top row
// white, blue, red.
std::vector<DepthCase> DepthCases() {
  const std::vector<Colour> palette = {kRed, kGreen, kBlue, kWhite};
  const std::vector<Colour> expected = {kWhite, kBlue, kRed, kRed, kGreen, kBlue};
  return {
      {"one_bit", 1, {kRed, kBlue}, {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0},
       {kBlue, kRed, kBlue, kRed, kBlue, kRed}},
      {"four_bits", 4, palette, {0x01, 0x20, 0, 0, 0x32, 0x00, 0, 0}, expected},
      {"eight_bits", 8, palette, {0, 1, 2, 0, 3, 2, 0, 0}, expected},
      {"sixteen_bits", 16, {},
       {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0xFF, 0x7F, 0x1F, 0x00, 0x00, 0x7C, 0, 0},
       expected},
      {"twenty_four_bits", 24, {},
       {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
        255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0},
       expected},
      {"thirty_two_bits", 32, {},
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,
        255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0},
       expected},
  };
}

TEST(IcoReader, EveryDepthReadsItsColoursAndItsMaskAsAlpha) {
  // A set mask bit is a transparent pixel (its colour, XORed onto the
  // screen by the oldest readers, is what it hides). Bottom row: only the
  // right pixel masked; top row: only the left. The 32-bit case's fourth
  // bytes are all 0: no alpha, so its mask counts too.
  const std::vector<uint8_t> mask_rows = {0b00100000, 0, 0, 0, 0b10000000, 0, 0, 0};
  for (const DepthCase& c : DepthCases()) {
    SCOPED_TRACE(c.name);
    const Result<Picture> picture =
        Decode(BuildIco({BitmapPayload(3, 2, c.bits, c.palette, c.colour_rows, mask_rows)}));
    EXPECT_EQ(Shown(picture), c.expected);
    EXPECT_EQ(AlphasOf(picture), (std::vector<uint8_t>{0, 255, 255, 255, 255, 0}));
    if (picture.ok()) {
      EXPECT_EQ(picture.value().pixels.layout(), kBgra8);
      EXPECT_EQ(picture.value().pixels.width(), 3);
      EXPECT_EQ(picture.value().pixels.height(), 2);
    }
  }
}

TEST(IcoReader, ThirtyTwoBitsKeepTheirAlphaAndIgnoreTheMask) {
  // Blue, green, red, alpha; one row: opaque red, a transparent red, 10,
  // 20, 30 at 128 and 1 at 1; every mask bit set, which alpha overrules.
  const std::vector<uint8_t> row = {0, 0, 255, 255, 0, 0, 255, 0, 10, 20, 30, 128, 1, 1, 1, 1};
  const Result<Picture> picture =
      Decode(BuildIco({BitmapPayload(4, 1, 32, {}, row, {0xF0, 0, 0, 0})}));
  EXPECT_EQ(Shown(picture), (std::vector<Colour>{kRed, kRed, MakeColour(30, 20, 10), MakeColour(1, 1, 1)}));
  EXPECT_EQ(AlphasOf(picture), (std::vector<uint8_t>{255, 0, 128, 1}));
  // Every fourth byte 0: the mask says which pixels show, as icon readers
  // take it.
  const std::vector<uint8_t> no_alpha = {0, 0, 255, 0, 10, 20, 30, 0};
  const Result<Picture> masked =
      Decode(BuildIco({BitmapPayload(2, 1, 32, {}, no_alpha, {0b01000000, 0, 0, 0})}));
  EXPECT_EQ(Shown(masked), (std::vector<Colour>{kRed, MakeColour(30, 20, 10)}));
  EXPECT_EQ(AlphasOf(masked), (std::vector<uint8_t>{255, 0}));
  // No mask at all after the colour rows, as some tools write 32-bit
  // entries: the alpha is enough. Without alpha either, nothing says what
  // shows.
  const Result<Picture> unmasked = Decode(BuildIco({BitmapPayload(4, 1, 32, {}, row, {})}));
  EXPECT_EQ(AlphasOf(unmasked), (std::vector<uint8_t>{255, 0, 128, 1}));
  const Result<Picture> bare = Decode(BuildIco({BitmapPayload(2, 1, 32, {}, no_alpha, {})}));
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.status().cause(), "ICO: mask rows cut short");
}

TEST(IcoReader, PicksTheLargestEntryThenTheMostColours) {
  // The plain entries' rows are index 0, which the palettes make 1, 2, 3;
  // only the 24-bit one shows black.
  const Result<Picture> picture = Decode(BuildIco({
      PlainPayload(16, 16, 32),
      PlainPayload(32, 32, 4),
      PlainPayload(32, 32, 24),
      PlainPayload(32, 32, 8),
      PlainPayload(24, 24, 32),
  }));
  const std::vector<Colour> shown = Shown(picture);
  ASSERT_EQ(shown.size(), 32u * 32u);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kBlack), 32 * 32);
}

// Whatever the entry's depth, the picture has 32 bits a pixel.
TEST(IcoReader, MemoryLimitIsCheckedForThePictureWithAlpha) {
  const std::vector<uint8_t> file = BuildIco({PlainPayload(20, 10, 4)});
  const uint64_t need = PictureMemoryNeed(20, 10, 32);
  EXPECT_TRUE(Decode(file, Limits{need}).ok());
  const Result<Picture> refused = Decode(file, Limits{need - 1});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), StatusCode::kTooLarge);
  EXPECT_EQ(refused.status().cause(), "20 × 10 is beyond the memory limit");
}

std::vector<uint8_t> PngHead(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                              'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  }
  png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // RGBA, then a dummy CRC
  return png;
}

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> file;
  StatusCode code = StatusCode::kDamaged;
};

std::vector<MalformedCase> MalformedCases() {
  const std::vector<uint8_t> good = BuildIco({PlainPayload(2, 2, 24)});
  auto with16 = [&good](size_t at, uint32_t v) { auto f = good; Put16(f, at, v); return f; };
  auto with32 = [&good](size_t at, uint32_t v) { auto f = good; Put32(f, at, v); return f; };
  auto payload_with32 = [](size_t at, uint32_t v) {
    auto payload = PlainPayload(2, 2, 24);
    Put32(payload, at, v);
    return BuildIco({payload});
  };
  std::vector<uint8_t> cut_rows = good;
  cut_rows.resize(cut_rows.size() - 1);
  Put32(cut_rows, 6 + 8, Get32(&good[6 + 8]) - 1);
  std::vector<uint8_t> cut_colour_rows = good;
  cut_colour_rows.resize(cut_colour_rows.size() - 9);
  Put32(cut_colour_rows, 6 + 8, Get32(&good[6 + 8]) - 9);
  const std::vector<uint8_t> bmp_file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr StatusCode kNotAnIcon = StatusCode::kUnknownFormat;
  return {
      {"empty", {}, kNotAnIcon},
      {"header_only", {0, 0, 1, 0}, kNotAnIcon},
      {"reserved_not_zero", with16(0, 1), kNotAnIcon},
      {"cursor", with16(2, 2), kNotAnIcon},
      {"type_zero", with16(2, 0), kNotAnIcon},
      {"no_entries", with16(4, 0), kNotAnIcon},
      {"more_entries_than_the_file_holds", with16(4, 500)},
      {"entry_size_zero", with32(6 + 8, 0)},
      {"entry_inside_directory", with32(6 + 12, 6)},
      {"entry_past_end", with32(6 + 12, 0xFFFFFFF0)},
      {"entry_size_past_end", with32(6 + 8, 0xFFFFFFF0)},
      {"mask_rows_cut_short", cut_rows},
      {"colour_rows_cut_short", cut_colour_rows},
      {"payload_unknown_header", payload_with32(0, 66)},
      {"payload_top_down", payload_with32(8, static_cast<uint32_t>(-4))},
      {"payload_odd_height", payload_with32(8, 3)},
      {"payload_compressed", payload_with32(16, 1)},
      {"payload_huge", payload_with32(4, 0x7FFFFFFF), StatusCode::kTooLarge},
      {"payload_png_cut_short", BuildIco({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}})},
      {"payload_png_zero_size", BuildIco({PngHead(0, 16)})},
      {"one_good_one_bad", BuildIco({PlainPayload(2, 2, 24), {1, 2, 3, 4, 5}})},
      {"bmp_file", bmp_file, kNotAnIcon},
      {"png_signature", PngHead(16, 16), kNotAnIcon},
      {"jpeg_signature", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, kNotAnIcon},
  };
}

TEST(IcoReader, RefusesMalformedFilesSayingWhy) {
  ASSERT_TRUE(Decode(BuildIco({PlainPayload(2, 2, 24)})).ok());
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    const Result<Picture> picture = Decode(c.file);
    ASSERT_FALSE(picture.ok());
    const Status status = picture.status();
    EXPECT_EQ(status.code(), c.code) << status.cause();
    if (c.code == StatusCode::kDamaged) {
      EXPECT_EQ(status.cause().rfind("ICO: ", 0), 0u) << status.cause();
    }
  }
}

TEST(IcoReader, SignatureIsTheDirectoryHead) {
  const std::vector<uint8_t> icon = BuildIco({PlainPayload(2, 2, 24)});
  EXPECT_TRUE(HasIcoSignature(icon));
  EXPECT_TRUE(HasIcoSignature(std::span<const uint8_t>(icon).first(6)));
  EXPECT_FALSE(HasIcoSignature(std::span<const uint8_t>(icon).first(5)));
  for (const size_t at : {0u, 2u, 4u}) {
    std::vector<uint8_t> other = icon;
    Put16(other, at, at == 2 ? 2 : other[at] == 0 ? 1 : 0);
    EXPECT_FALSE(HasIcoSignature(other)) << at;
  }
}

// ---------------------------------------------------------------------------
// PNG entries, made by libpng.

// An 8-bit PNG of width × height pixels all of one colour; with `alpha`
// an RGBA one whose pixels have that alpha.
std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height, Colour colour, bool alpha,
                              uint8_t alpha_value = 255) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const size_t channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels;
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    pixels.insert(pixels.end(), {RedOf(colour), GreenOf(colour), BlueOf(colour)});
    if (alpha) pixels.push_back(alpha_value);
  }
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> png(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
  png.resize(size);
  EXPECT_EQ(pixels.size(), size_t{width} * height * channels);
  return png;
}

TEST(IcoReaderPng, TheLargestEntryIsDecodedAsAPngWithItsAlpha) {
  const Colour colour = MakeColour(50, 100, 200);
  struct Case {
    const char* name;
    bool alpha;
    uint8_t alpha_value;
  };
  for (const Case& c : {Case{"rgb", false, 255}, Case{"rgba_half", true, 128},
                        Case{"rgba_opaque", true, 255}, Case{"rgba_all_transparent", true, 0}}) {
    SCOPED_TRACE(c.name);
    const Result<Picture> picture = Decode(
        BuildIco({PlainPayload(16, 16, 8), SolidPng(48, 40, colour, c.alpha, c.alpha_value)}));
    const std::vector<Colour> shown = Shown(picture);
    ASSERT_EQ(shown.size(), 48u * 40u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), colour), 48 * 40);
    const std::vector<uint8_t> alphas = AlphasOf(picture);
    EXPECT_EQ(std::count(alphas.begin(), alphas.end(), c.alpha_value), 48 * 40);
    EXPECT_EQ(picture.value().pixels.layout(), c.alpha ? kBgra8 : kBgr8);
  }
}

TEST(IcoReaderPng, PngFailuresAreTheIconsWithThePngCause) {
  std::vector<uint8_t> png = SolidPng(8, 8, kRed, true);
  const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, png.end());
  idat[6] ^= 0xFF;  // the compressed data no longer matches its CRC
  const Result<Picture> damaged = Decode(BuildIco({png}));
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.status().code(), StatusCode::kDamaged);
  EXPECT_EQ(damaged.status().cause().rfind("ICO: PNG: ", 0), 0u) << damaged.status().cause();

  // The PNG decoder's own limit: the picture and libpng's two rows (a
  // filter byte, 8 pixels of 4 bytes and its padding each).
  const uint64_t need = PictureMemoryNeed(8, 8, 32) + 2 * (1 + 8 * 4 + 128);
  const Result<Picture> large = Decode(BuildIco({SolidPng(8, 8, kRed, true)}), Limits{need - 1});
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.status().code(), StatusCode::kTooLarge);
  EXPECT_TRUE(Decode(BuildIco({SolidPng(8, 8, kRed, true)}), Limits{need}).ok());
}

}  // namespace
}  // namespace wt

#include "codecs/ico/ico_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/image_decoder.h"
#include "codecs/bmp/tests/reader_test_support.h"

namespace wt {
namespace {

using testing::Append16;
using testing::ColoursOf;
using testing::Append32;
using testing::BuildDib;
using testing::CorpusDir;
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

// Bits of the AND mask's rows, top row first (1: transparent).
std::vector<int> MaskBits(const Bitmap& mask) {
  std::vector<int> bits;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    for (int32_t x = 0; x < mask.Width(); ++x) {
      bits.push_back((mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
    }
  }
  return bits;
}

const Colour kRed = MakeColour(255, 0, 0);
const Colour kGreen = MakeColour(0, 255, 0);
const Colour kBlue = MakeColour(0, 0, 255);
const Colour kWhite = MakeColour(255, 255, 255);

struct DepthCase {
  const char* name;
  uint16_t bits;
  std::vector<Colour> palette;
  std::vector<uint8_t> colour_rows;  // 3 × 2 pixels, bottom row first
  std::vector<Colour> expected;      // top row first
};

// Every depth: a 3 × 2 icon whose bottom row is red, green, blue and top row
// white, blue, red; the mask makes the top-left and bottom-right pixels
// transparent.
std::vector<DepthCase> DepthCases() {
  const std::vector<Colour> palette = {kRed, kGreen, kBlue, kWhite};
  const std::vector<Colour> expected = {kWhite, kBlue, kRed, kRed, kGreen, kBlue};
  return {
      {"one_bit", 1, {kRed, kBlue}, {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0},
       {kBlue, kRed, kBlue, kRed, kBlue, kRed}},
      {"four_bits", 4, palette, {0x01, 0x20, 0, 0, 0x32, 0x00, 0, 0}, expected},
      {"eight_bits", 8, palette, {0, 1, 2, 0, 3, 2, 0, 0}, expected},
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

TEST(IcoReader, ReadsEveryDepthWithItsMask) {
  // Bottom row: only the right pixel transparent; top row: only the left.
  const std::vector<uint8_t> mask_rows = {0b00100000, 0, 0, 0, 0b10000000, 0, 0, 0};
  for (const DepthCase& c : DepthCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Icon> icon = DecodeIco(
        BuildIco({BitmapPayload(3, 2, c.bits, c.palette, c.colour_rows, mask_rows)}));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Describe().width, 3);
    EXPECT_EQ(icon->Describe().height, 2);
    EXPECT_EQ(icon->Describe().bits_per_pixel, c.bits);
    EXPECT_EQ(ColoursOf(icon->ColourBitmap()), c.expected);
    EXPECT_EQ(MaskBits(icon->MaskBitmap()), (std::vector<int>{1, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(icon->HasAlpha());
  }
}

TEST(IcoReader, ThirtyTwoBitsKeepTheirAlpha) {
  const std::unique_ptr<Icon> icon = DecodeIco(BuildIco({BitmapPayload(
      1, 1, 32, {}, {10, 20, 30, 128}, {0, 0, 0, 0})}));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->HasAlpha());
  EXPECT_EQ(icon->ColourBitmap().Row(0)[3], 128);
}

TEST(IcoReader, PicksTheLargestEntryThenTheMostColours) {
  const std::unique_ptr<Icon> icon = DecodeIco(BuildIco({
      PlainPayload(16, 16, 32),
      PlainPayload(32, 32, 4),
      PlainPayload(32, 32, 24),
      PlainPayload(32, 32, 8),
      PlainPayload(24, 24, 32),
  }));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Describe().width, 32);
  EXPECT_EQ(icon->Describe().height, 32);
  EXPECT_EQ(icon->Describe().bits_per_pixel, 24);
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
  const std::vector<uint8_t> bmp_file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return {
      {"empty", {}},
      {"header_only", {0, 0, 1, 0}},
      {"reserved_not_zero", with16(0, 1)},
      {"cursor", with16(2, 2)},
      {"type_zero", with16(2, 0)},
      {"no_entries", with16(4, 0)},
      {"more_entries_than_the_file_holds", with16(4, 500)},
      {"entry_size_zero", with32(6 + 8, 0)},
      {"entry_inside_directory", with32(6 + 12, 6)},
      {"entry_past_end", with32(6 + 12, 0xFFFFFFF0)},
      {"entry_size_past_end", with32(6 + 8, 0xFFFFFFF0)},
      {"rows_cut_short", cut_rows},
      {"payload_unknown_header", payload_with32(0, 66)},
      {"payload_top_down", payload_with32(8, static_cast<uint32_t>(-4))},
      {"payload_odd_height", payload_with32(8, 3)},
      {"payload_compressed", payload_with32(16, 1)},
      {"payload_huge", payload_with32(4, 0x7FFFFFFF)},
      {"payload_png_cut_short", BuildIco({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}})},
      {"payload_png_zero_size", BuildIco({PngHead(0, 16)})},
      {"one_good_one_bad", BuildIco({PlainPayload(2, 2, 24), {1, 2, 3, 4, 5}})},
      {"bmp_file", bmp_file},
      {"png_signature", PngHead(16, 16)},
      {"jpeg_signature", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}},
  };
}

TEST(IcoReader, RefusesMalformedFiles) {
  ASSERT_NE(DecodeIco(BuildIco({PlainPayload(2, 2, 24)})), nullptr);
  for (const MalformedCase& c : MalformedCases()) {
    EXPECT_EQ(DecodeIco(c.file), nullptr) << c.name;
  }
}

// A stand-in for the PNG decoder: accepts anything that starts with the PNG
// signature and fills every pixel with one half-transparent colour.
struct FakePng {
  static inline uint32_t width = 0;
  static inline uint32_t height = 0;
  static int Probe(std::FILE* file, const MemoryBlock*, const char*) {
    std::vector<uint8_t> head(24);
    if (std::fread(head.data(), 1, head.size(), file) != head.size() || head[1] != 'P') return 0;
    width = Get32BigEndian(&head[16]);
    height = Get32BigEndian(&head[20]);
    return 2;
  }
  static int Decode(uint8_t* buffer, size_t stride, int) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = buffer + y * stride + 4 * x;
        p[0] = 200; p[1] = 100; p[2] = 50; p[3] = 128;
      }
    }
    return 1;
  }
  static uint32_t Width() { return width; }
  static uint32_t Height() { return height; }
  static uint32_t Get32BigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  }
};

TEST(IcoReader, PngEntriesGoThroughTheRegisteredDecoders) {
  const std::vector<uint8_t> file = BuildIco({PlainPayload(16, 16, 8), PngHead(48, 40)});
  InitDecoderList();
  EXPECT_EQ(DecodeIco(file), nullptr) << "no decoder accepts a PNG entry yet";

  static const ImageDecoder fake = {FakePng::Probe, FakePng::Decode, FakePng::Width,
                                    FakePng::Height};
  ASSERT_TRUE(RegisterDecoder(&fake));
  const std::unique_ptr<Icon> icon = DecodeIco(file);
  InitDecoderList();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Describe().width, 48);
  EXPECT_EQ(icon->Describe().height, 40);
  EXPECT_TRUE(icon->HasAlpha());
  EXPECT_EQ(icon->ColourBitmap().ColourAt(47, 39), MakeColour(50, 100, 200));
  const std::vector<int> bits = MaskBits(icon->MaskBitmap());
  EXPECT_EQ(std::count(bits.begin(), bits.end(), 1), 0) << "the alpha decides, not the mask";
}

TEST(IcoReader, LoadsFromAFileAndRefusesOtherFilesQuickly) {
  const std::string path = ::testing::TempDir() + "whitetrim_icon_test.ico";
  const std::vector<uint8_t> file = BuildIco({PlainPayload(5, 3, 4)});
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
  const std::unique_ptr<Icon> icon = LoadIconFile(path.c_str());
  std::remove(path.c_str());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Describe().width, 5);
  EXPECT_EQ(icon->Describe().height, 3);

  EXPECT_EQ(LoadIconFile("/nonexistent/whitetrim.ico"), nullptr);
  EXPECT_EQ(LoadIconFile("/"), nullptr);
  const std::filesystem::path png = CorpusDir() / "bmpsuite" / "html" / "pal8.png";
  EXPECT_EQ(LoadIconFile(png.string().c_str()), nullptr);
}

}  // namespace
}  // namespace wt

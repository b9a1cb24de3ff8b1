// The encoder keeps the source's colour model where the pixels fit it, and
// never writes what a pixel of alpha 0 hid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/sink_file.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/tests/png_test_files.h"

namespace wt {
namespace {

using testing::Bytes;
using testing::ChunkPlace;
using Kind = ColourModel::Kind;

// The encoded bytes, the bit depth and colour type read back from the IHDR, and the chunk types in
// file order; the -1 values and an empty file stay when encoding or the commit fails.
struct Written {
  Bytes file;
  int colour_type = -1;
  int bit_depth = -1;
  std::vector<std::string> chunks;
};

// The picture is written to a temporary file through SinkFile and read back from it, so the test
// checks what the committed file holds.
Written Encode(const BitmapView& view, const ColourModel& model,
               const PictureMetadata& metadata = {}) {
  testing::TempFolder folder;
  const std::string path = folder.Path("~picture.png");
  Written written;
  testing::SinkFile file;
  EXPECT_TRUE(file.Open(path));
  const Status status = EncodePng(view, metadata, model, file);
  EXPECT_TRUE(status.ok()) << status.cause();
  // Returning before reading the bytes keeps file[25] from being indexed on an empty file; the
  // caller's expectations then fail on the -1 values.
  if (!status.ok() || !file.Commit()) return written;
  written.file = testing::ReadFileBytes(path);
  // The PNG signature is 8 bytes and the IHDR length and type are 4 each. Width runs over bytes 16
  // to 19 and height over 20 to 23, so bit depth is byte 24 and colour type is byte 25.
  written.colour_type = written.file[25];
  written.bit_depth = written.file[24];
  for (const ChunkPlace& chunk : testing::ListChunks(written.file)) written.chunks.push_back(chunk.type);
  return written;
}

// Blue, green, red, alpha of every pixel (alpha 255 without a channel), the
// colour of alpha 0 as `hidden` says: kept, or 0, 0, 0.
std::vector<uint8_t> Bgra(const BitmapView& view, bool zero_hidden) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) {
      // Pixels are packed bytes_per_pixel apart from the row start, with blue first.
      const uint8_t* p = view.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(view.bytes_per_pixel());
      // Only kBgra8 has an alpha byte at p[3]; every other layout counts as opaque, so zeroing
      // never applies to it.
      const uint8_t a = view.layout == kBgra8 ? p[3] : 255;
      // For example, 0x00C0FFEE read with zero_hidden set gives 0, 0, 0, 0, but with zero_hidden
      // clear it gives 0xEE, 0xFF, 0xC0, 0.
      const bool zero = zero_hidden && a == 0;
      out.insert(out.end(), {zero ? uint8_t{0} : p[0], zero ? uint8_t{0} : p[1], zero ? uint8_t{0} : p[2], a});
    }
  }
  return out;
}

// A linear search of the chunk types in Written; a repeated chunk counts once.
bool Has(const Written& written, const std::string& chunk) {
  return std::find(written.chunks.begin(), written.chunks.end(), chunk) != written.chunks.end();
}

// Every colour type and depth, decoded then written from the model the
// decoder gave, is written in that type and depth (16 bits at 8) where the
// pixels fit it, and reads back to the same pixels: what alpha 0 hid
// zeroed, but for a tRNS key, which marks those pixels by their colour.
TEST(PngColourModelTest, EveryColourTypeAndDepthRoundTrips) {
  for (const testing::SampleCase& c : testing::SampleCases()) {
    SCOPED_TRACE(c.name);
    const Bytes source = testing::MakePng(3, static_cast<uint32_t>(c.rows.size()), c.bit_depth,
                                          c.colour_type, testing::Scanlines(c.bit_depth, c.rows), c.extra);
    const Result<Picture> decoded = DecodePng(MemorySource(source), Limits{});
    ASSERT_TRUE(decoded.ok()) << decoded.status().cause();
    // The encoder gets the model the decoder reported, so the test sees whether that model
    // survives a round trip.
    const Written written = Encode(decoded.value().pixels.View(), decoded.value().coding.colour);
    EXPECT_EQ(written.colour_type, c.written_type);
    EXPECT_EQ(written.bit_depth, c.written_depth);
    // A tRNS chunk outside colour type 3 is a colour key. Transparent pixels keep their colour,
    // because that colour is what marks them, so the decoded side is compared unzeroed.
    const bool keyed = written.colour_type != 3 && Has(written, "tRNS");
    EXPECT_EQ(Has(written, "PLTE"), c.written_type == 3);
    const Result<Picture> back = DecodePng(MemorySource(written.file), Limits{});
    ASSERT_TRUE(back.ok()) << back.status().cause();
    // The re-decoded pixels are compared raw. The first decode has its alpha-0 colours zeroed
    // unless a key kept them.
    EXPECT_EQ(Bgra(back.value().pixels.View(), false),
              Bgra(decoded.value().pixels.View(), !keyed));
    if (c.written_type == 3) {
      // The same entries in the same order, those of alpha 0 zeroed.
      std::vector<uint32_t> palette = c.model.palette;
      // An entry whose top byte (alpha) is 0 becomes 0 in full: 0x00ABCDEF is expected back as 0.
      for (uint32_t& entry : palette) entry = (entry >> 24) == 0 ? 0 : entry;
      EXPECT_EQ(back.value().coding.colour.palette, palette);
    }
  }
}

Bitmap MakeBgra(int32_t width, const std::vector<uint32_t>& pixels) {  // 0xAARRGGBB each
  // Integer division: 6 pixels at width 3 give 2 rows, and a leftover partial row is dropped.
  const auto height = static_cast<int32_t>(pixels.size()) / width;
  Bitmap bitmap = Bitmap::Create(width, height, kBgra8);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint8_t* p = bitmap.Row(static_cast<int32_t>(i) / width) + 4 * (i % static_cast<size_t>(width));
    // Byte c takes bits 8c to 8c+7, so 0xAARRGGBB is laid out B, G, R, A in memory. For example,
    // 0x80404040 becomes 0x40, 0x40, 0x40, 0x80.
    for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(pixels[i] >> (8 * c));
  }
  return bitmap;
}

Bitmap MakeBgr(int32_t width, const std::vector<uint32_t>& pixels) {  // 0xRRGGBB each
  // The top byte is left 0 here and never copied, so only the three colour bytes of each pixel
  // reach the 24-bit bitmap.
  const Bitmap bgra = MakeBgra(width, pixels);
  Bitmap bitmap = Bitmap::Create(bgra.width(), bgra.height(), kBgr8);
  for (int32_t y = 0; y < bgra.height(); ++y) {
    for (int32_t x = 0; x < bgra.width(); ++x) std::copy_n(bgra.Row(y) + 4 * x, 3, bitmap.Row(y) + 3 * x);
  }
  return bitmap;
}

ColourModel Model(Kind kind, uint8_t depth, std::optional<uint32_t> key = std::nullopt,
                  std::vector<uint32_t> palette = {}) {
  ColourModel model;
  model.kind = kind;
  model.bit_depth = depth;
  // The model carries alpha exactly when it has a key or a palette; a palette without transparent
  // entries still sets the flag.
  model.alpha = key.has_value() || !palette.empty();
  model.transparent_key = key;
  model.palette = std::move(palette);
  return model;
}

// Where the trimmed pixels no longer fit the source's model, the next
// model that holds them exactly.
TEST(PngColourModelTest, PixelsThatDoNotFitTheModelGetOneThatHoldsThem) {
  const PictureMetadata none;
  PictureMetadata profile;
  // Metadata with an ICC profile, used by the case where a grey model must be written as RGB.
  profile.icc_profile = Bytes(200, 1);
  struct Case {
    const char* name;
    Bitmap bitmap;
    ColourModel model;
    // A reference: the cases only refer to the two metadata objects above, which outlive the
    // array.
    const PictureMetadata& metadata;
    int type, depth;
    bool trns;
  };
  // The expected type and depth are the IHDR values: type 0 is grey, 2 is RGB, 3 is palette, 4 is
  // grey with alpha and 6 is RGBA.
  const Case cases[] = {
      {"grey model, a colour pixel: RGB", MakeBgr(2, {0x808080, 0x808081}), Model(Kind::kGrey, 8), none, 2, 8, false},
      {"grey 4 bits, 0x80 is not a 4-bit grey: 8 bits", MakeBgr(2, {0x111111, 0x808080}), Model(Kind::kGrey, 4), none, 0, 8, false},
      {"grey 2 bits, 0x55 and 0xAA fit", MakeBgr(2, {0x555555, 0xAAAAAA}), Model(Kind::kGrey, 2), none, 0, 2, false},
      {"grey from another format", MakeBgr(2, {0x000000, 0x7F7F7F}), Model(Kind::kGrey, 8), none, 0, 8, false},
      {"grey with an RGB profile: RGB", MakeBgr(2, {0x555555, 0xAAAAAA}), Model(Kind::kGrey, 8), profile, 2, 8, false},
      {"grey key, an opaque pixel of its colour: grey and alpha",
       MakeBgra(2, {0xFF808080, 0x00808080}), Model(Kind::kGrey, 8, 0x808080), none, 4, 8, false},
      {"grey key, alpha 1: grey and alpha", MakeBgra(2, {0x01000000, 0x00808080}), Model(Kind::kGrey, 8, 0x808080), none, 4, 8, false},
      {"grey key, a colour pixel: RGB with the key", MakeBgra(2, {0xFF102030, 0x00808080}),
       Model(Kind::kGrey, 8, 0x808080), none, 2, 8, true},
      {"RGB key, alpha 254: RGBA", MakeBgra(2, {0xFE102030, 0x00010203}), Model(Kind::kRgb, 8, 0x030201), none, 6, 8, false},
      {"palette, a pixel not in it: RGB", MakeBgr(2, {0x0000FF, 0x00FF00}),
       Model(Kind::kPalette, 1, std::nullopt, {0xFFFF0000, 0xFF000000}), none, 2, 8, false},
      {"palette, every pixel in it", MakeBgr(2, {0x0000FF, 0x000000}),
       Model(Kind::kPalette, 1, std::nullopt, {0xFFFF0000, 0xFF000000}), none, 3, 1, false},
      {"palette, alpha 0 is its entry of alpha 0 whatever it hid", MakeBgra(2, {0x00123456, 0xFF0000FF}),
       Model(Kind::kPalette, 2, std::nullopt, {0xFFFF0000, 0x00ABCDEF}), none, 3, 2, true},
      {"RGB with alpha: RGBA", MakeBgra(2, {0xFF000000, 0x80FFFFFF}), Model(Kind::kRgb, 8), none, 6, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = Encode(c.bitmap.View(), c.model, c.metadata);
    EXPECT_EQ(written.colour_type, c.type);
    EXPECT_EQ(written.bit_depth, c.depth);
    EXPECT_EQ(Has(written, "tRNS"), c.trns);
    const Result<Picture> back = DecodePng(MemorySource(written.file), Limits{});
    ASSERT_TRUE(back.ok()) << back.status().cause();
    // Only a key outside palette type 3 keeps hidden colours. A palette's alpha-0 entry stands for
    // every such pixel, whatever colour that pixel hid.
    const bool keyed = c.trns && c.type != 3;
    EXPECT_EQ(Bgra(back.value().pixels.View(), false), Bgra(c.bitmap.View(), !keyed));
  }
}

// What a pixel of alpha 0 hid is in no byte of the file, in every layout
// with alpha: its red 0xC0 and blue 0xEE are no other pixel's samples.
TEST(PngColourModelTest, TheColourUnderAlphaZeroIsNeverWritten) {
  const Bitmap bitmap =
      MakeBgra(3, {0xFF000000, 0x00C0FFEE, 0xFFFFFFFF, 0x80404040, 0x00C0FFEE, 0xFF000000});
  struct Case {
    const char* name;
    ColourModel model;
    int type;
  };
  const Case cases[] = {
      {"RGBA", Model(Kind::kRgb, 8), 6},
      {"grey and alpha", Model(Kind::kGrey, 8), 4},
      {"palette", Model(Kind::kPalette, 8, std::nullopt, {0xFF000000, 0x00EEFFC0, 0xFFFFFFFF, 0x80404040}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = Encode(bitmap.View(), c.model);
    EXPECT_EQ(written.colour_type, c.type);
    Bytes image_data, palette;
    for (const ChunkPlace& chunk : testing::ListChunks(written.file)) {
      // The IDAT data is gathered across every IDAT chunk and inflated as one stream; the PLTE
      // stays empty for types other than 3.
      const auto from = written.file.begin() + static_cast<ptrdiff_t>(chunk.DataOffset());
      if (chunk.type == "IDAT") image_data.insert(image_data.end(), from, from + chunk.length);
      if (chunk.type == "PLTE") palette.assign(from, from + chunk.length);
    }
    for (const Bytes& bytes : {testing::Inflate(image_data), palette}) {
      // The inflated data also holds the filter-type bytes, and none of those can equal 0xC0 or
      // 0xEE, so a count of zero can only fail on a leaked sample.
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xC0), 0);
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xEE), 0);
    }
  }
}

}  // namespace
}  // namespace wt

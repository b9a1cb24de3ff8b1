/*
 * Tests the icon writer by encoding into a temporary file, reading its bytes back, checking the
 * header and the single directory entry byte by byte, and then decoding the file with the icon
 * reader to compare pixels. The cases cover side lengths up to 256, several pixel layouts
 * (including a part of a bitmap), and the refusal of any side over 256. In every pixel comparison,
 * a pixel with alpha 0 stands for nothing but its transparency, so the colour it hides is never
 * compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/sink_file.h"
#include "codecs/bmp/tests/reader_test_support.h"
#include "codecs/ico/ico_codec.h"
#include "core/byte_source.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

// A picture of distinct colours, alpha 0, 1, 254 and 255 among them, each
// pixel of alpha 0 hiding a colour.
Bitmap MakePicture(int32_t width, int32_t height) {
  Bitmap bitmap = Bitmap::Create(width, height, kBgra8);
  constexpr uint8_t kAlphas[] = {0, 1, 254, 255, 255, 128};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = bitmap.Row(y) + 4 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x * 7 + y);
      // The index (x + y) % 6 walks the table along each diagonal; at (2, 3) it picks index 5,
      // alpha 128.
      p[3] = kAlphas[static_cast<size_t>(x + y) % 6];
    }
  }
  return bitmap;
}

// Blue, green, red, alpha of every pixel, alpha 0 as 0, 0, 0, 0.
std::vector<uint8_t> Shown(const Bitmap& bitmap) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      const uint8_t* p = bitmap.Row(y) + 4 * x;
      // Both the written picture and the one read back go through this, so a colour under alpha 0
      // may differ without failing the test.
      if (p[3] == 0) {
        out.insert(out.end(), {0, 0, 0, 0});
      } else {
        out.insert(out.end(), p, p + 4);
      }
    }
  }
  return out;
}

// One directory entry (sides as their byte, 0 for 256, 32 bits, the PNG's
// size and place) and an RGBA PNG of nothing but its pixels, which read
// back as written, alpha 0 hiding nothing.
TEST(IcoWriter, WritesOneImageAsAnRgbaPng) {
  testing::TempFolder folder;
  // 256 × 256 checks that the directory stores 0 for 256 on both sides; 255 × 256 checks that only
  // the side of 256 turns into 0.
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{16, 5}, std::pair{256, 256},
                                      std::pair{255, 256}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Bitmap picture = MakePicture(width, height);
    const std::string path = folder.Path("~icon.ico");
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    const Status status = EncodeIco(picture.View(), file);
    ASSERT_TRUE(status.ok()) << status.cause();
    ASSERT_TRUE(file.Commit());
    const std::vector<uint8_t> icon = testing::ReadFileBytes(path);
    // 22 bytes of header and one entry, then the 8-byte PNG signature and the 25-byte IHDR chunk
    // (length, type, 13 data bytes, CRC); the IDAT type checked below follows the next chunk's
    // 4-byte length, at 22 + 37.
    ASSERT_GT(icon.size(), 22u + 8u + 25u);
    EXPECT_EQ(std::vector<uint8_t>(icon.begin(), icon.begin() + 6), (std::vector<uint8_t>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(icon[6], width == 256 ? 0 : width);
    EXPECT_EQ(icon[7], height == 256 ? 0 : height);
    EXPECT_EQ(Get16(&icon[10]), 1);
    EXPECT_EQ(Get16(&icon[12]), 32);
    // Offset 14 holds the entry's payload size and offset 18 its place: 6 bytes of header plus one
    // 16-byte entry make 22.
    EXPECT_EQ(Get32(&icon[14]), icon.size() - 22);
    EXPECT_EQ(Get32(&icon[18]), 22u);
    EXPECT_EQ(icon[22], 0x89);
    EXPECT_EQ(icon[22 + 24], 8);  // bit depth
    EXPECT_EQ(icon[22 + 25], 6);  // RGBA
    // IHDR, then IDAT straight away.
    EXPECT_EQ(std::string(icon.begin() + 22 + 37, icon.begin() + 22 + 41), "IDAT");

    const Result<Picture> back = DecodeIco(MemorySource(icon), Limits{});
    ASSERT_TRUE(back.ok()) << back.status().cause();
    EXPECT_EQ(back.value().pixels.layout(), kBgra8);
    EXPECT_EQ(Shown(back.value().pixels), Shown(picture));
  }
}

// Any layout goes in as its 8-bit RGBA pixels, a packed part that starts
// inside a byte included.
TEST(IcoWriter, EveryLayoutIsWrittenAsItsRgbaPixels) {
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<Rgba> palette;
    std::optional<ColourKey> key;
    Rect part;
  };
  // The 1-bit grey part starts at column 3, inside the first byte of each row, so the writer must
  // shift its bits rather than copy whole bytes.
  const Case cases[] = {
      {"palette 2 with a clear entry", {Channels::kPalette, 2},
       {0xFF0000FF, 0x00FFFFFF, 0x80102030}, {}, {0, 0, 9, 4}},
      {"part of a 1-bit grey", {Channels::kGrey, 1}, {}, {}, {3, 1, 7, 3}},
      {"grey 16", {Channels::kGrey, 16}, {}, {}, {0, 0, 9, 4}},
      {"BGR with a key", kBgr8, {}, ColourKey{0, 0, 0}, {0, 0, 9, 4}},
  };
  testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap = Bitmap::Create(9, 4, c.layout);
    uint32_t seed = 7;
    for (int32_t y = 0; y < 4; ++y) {
      for (size_t i = 0; i < RowBytes(9, c.layout); ++i) {
        seed = seed * 1103515245u + 12345u;
        // With a key, each byte is cut to 0 or 1, so many pixels come out as 0, 0, 0 and match the
        // key.
        bitmap.Row(y)[i] = static_cast<uint8_t>(seed >> 16) & (c.key ? 1 : 0xFF);
      }
    }
    bitmap.SetPalette(c.palette);
    bitmap.SetKey(c.key);
    const BitmapView view = bitmap.View().Part(c.part);
    const std::string path = folder.Path("~icon.ico");
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(EncodeIco(view, file).ok());
    ASSERT_TRUE(file.Commit());
    const Result<Picture> back = DecodeIco(MemorySource(testing::ReadFileBytes(path)), Limits{});
    ASSERT_TRUE(back.ok()) << back.status().cause();
    const BitmapView got = back.value().pixels.View();
    ASSERT_EQ(got.width, view.width);
    ASSERT_EQ(got.height, view.height);
    for (int32_t y = 0; y < view.height; ++y) {
      for (int32_t x = 0; x < view.width; ++x) {
        const Rgba want = view.PixelAt(x, y);
        // A pixel of alpha 0, whether it comes from a palette entry or from the key, must read
        // back as the all-zero value, its colour dropped.
        EXPECT_EQ(got.PixelAt(x, y), AlphaOf(want) == 0 ? 0 : want) << x << ", " << y;
      }
    }
  }
}

TEST(IcoWriter, ASideOver256IsRefused) {
  testing::TempFolder folder;
  for (const auto& [width, height, cause] :
       {std::tuple{257, 1, "ICO: 257 × 1 is larger than an icon's 256 × 256"},
        std::tuple{3, 300, "ICO: 3 × 300 is larger than an icon's 256 × 256"}}) {
    const Bitmap picture = MakePicture(width, height);
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(folder.Path("~icon.ico")));
    // Each case has just one side over 256, which is enough for the refusal; the file is opened
    // but never committed.
    const Status status = EncodeIco(picture.View(), file);
    EXPECT_EQ(status.code(), StatusCode::kTooLarge);
    EXPECT_EQ(status.cause(), cause);
  }
}

}  // namespace
}  // namespace wt

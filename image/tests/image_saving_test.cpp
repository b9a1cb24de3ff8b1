/*
 * Checks SaveImageFile. It covers the BMP writer's bytes, equal output from display and 24-bit
 * images of one picture, replacing and failing writes, refusals, and dispatch to registered
 * encoders by format. The fixture resets the store and the encoder list; MakeImage puts a display
 * image in slot 1 with known corner colours. FakeEncode copies everything it is handed into
 * g_call, so tests can inspect the rows the saver built and the flags it passed.
 */
#include "image/image_saving.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/image_encoder.h"
#include "image/image_table.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

// Reads a little-endian 32-bit value from the saved bytes.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

struct EncodeCall {
  std::string path;
  std::vector<uint8_t> buffer;
  int32_t width = 0, height = 0;
  size_t stride = 0;
  uint32_t flags = 0;
  PictureMetadata metadata;
  int calls = 0;
};
EncodeCall g_call;

// Copies stride × height bytes and returns 42, so a test can see that the encoder's own result is
// passed through.
int FakeEncode(const char* path, const uint8_t* buffer, int32_t width, int32_t height,
               size_t stride, uint32_t flags, const PictureMetadata* metadata) {
  g_call.path = path;
  g_call.metadata = *metadata;
  g_call.buffer.assign(buffer, buffer + stride * static_cast<size_t>(height));
  g_call.width = width;
  g_call.height = height;
  g_call.stride = stride;
  g_call.flags = flags;
  ++g_call.calls;
  return 42;
}
int OtherEncode(const char*, const uint8_t*, int32_t, int32_t, size_t, uint32_t,
                const PictureMetadata*) {
  return 7;
}

const ImageEncoder kFakePng{kPngFormat, &FakeEncode};
const ImageEncoder kSecondPng{kPngFormat, &OtherEncode};
const ImageEncoder kZero{kBmpFormat, &OtherEncode};

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitImageStore();
    InitEncoderList();
    g_call = EncodeCall{};
    folder_ = std::make_unique<wt::testing::TempFolder>();
    dir_ = folder_->path();
  }
  void TearDown() override {
    ReleaseAllImages();
    folder_.reset();
  }
  std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // A w × h display image, bottom-left pixel pure red, top-left blue (red
  // when the two are one).
  void MakeImage(int32_t w, int32_t h) {
    ASSERT_NE(CreateBlankImage(1, w, h), 0);
    auto* b = static_cast<Bitmap*>(ImageHandleOf(1));
    b->SetColourAt(0, 0, MakeColour(0, 0, 255));
    b->SetColourAt(0, h - 1, MakeColour(255, 0, 0));
  }
  std::unique_ptr<wt::testing::TempFolder> folder_;
  std::string dir_;
};

TEST_F(SaveTest, BmpHeadersAreExact) {
  struct Case { int32_t w, h; uint32_t stride, file_size; };
  // The file size is 54 header bytes plus stride × height: 5×3 gives 54 + 16 × 3 = 102, 4×2 gives
  // 54 + 12 × 2 = 78, and 1×1 gives 54 + 4 = 58.
  for (const Case c : {Case{5, 3, 16, 102}, Case{4, 2, 12, 78}, Case{1, 1, 4, 58}}) {
    MakeImage(c.w, c.h);
    const std::string path = dir_ + "/out.bmp";
    ASSERT_EQ(SaveImageFile(1, path.c_str(), kBmpFormat), 1);
    const auto bytes = Read(path);
    ASSERT_EQ(bytes.size(), c.file_size) << c.w << "x" << c.h;
    const std::vector<uint8_t> want_start = {'B', 'M'};
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Get32(bytes, 2), c.file_size);
    EXPECT_EQ(Get32(bytes, 6), 0u);
    // Pixels start at offset 54 after a 40-byte info header, with 1 plane, 24 bits, no compression
    // and an image size of stride × height. The resolution and palette fields at 38–50 stay zero.
    EXPECT_EQ(Get32(bytes, 10), 54u);
    EXPECT_EQ(Get32(bytes, 14), 40u);
    EXPECT_EQ(Get32(bytes, 18), static_cast<uint32_t>(c.w));
    EXPECT_EQ(Get32(bytes, 22), static_cast<uint32_t>(c.h));
    EXPECT_EQ(bytes[26] | (bytes[27] << 8), 1);
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24);
    EXPECT_EQ(Get32(bytes, 30), 0u);
    EXPECT_EQ(Get32(bytes, 34), c.stride * static_cast<uint32_t>(c.h));
    for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Get32(bytes, at), 0u);
    // Bottom row first: its first pixel is pure red, as blue, green, red.
    EXPECT_EQ(bytes[54], 0x00);
    EXPECT_EQ(bytes[55], 0x00);
    EXPECT_EQ(bytes[56], 0xFF);
    // The top row comes last; its first pixel is pure blue.
    EXPECT_EQ(bytes[54 + c.stride * (c.h - 1)], c.h == 1 ? 0x00 : 0xFF);
  }
}

// The 24-bit image gets the display image's colours pixel by pixel, so both saves must produce
// byte-identical files.
TEST_F(SaveTest, DisplayAndDibImagesOfOnePictureSaveAlike) {
  MakeImage(3, 2);
  auto* display = static_cast<Bitmap*>(ImageHandleOf(1));
  ASSERT_NE(CreateBlankImage(2, 3, 2, 24), 0);
  auto* dib = static_cast<Bitmap*>(ImageHandleOf(2));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) dib->SetColourAt(x, y, display->ColourAt(x, y));
  const std::string a = dir_ + "/a.bmp", b = dir_ + "/b.bmp";
  ASSERT_EQ(SaveImageFile(1, a.c_str(), kBmpFormat), 1);
  ASSERT_EQ(SaveImageFile(2, b.c_str(), kBmpFormat), 1);
  EXPECT_EQ(Read(a), Read(b));
}

TEST_F(SaveTest, ReplacesAnExistingFileAndFailsInAMissingFolder) {
  MakeImage(2, 2);
  const std::string path = dir_ + "/out.bmp";
  std::ofstream(path) << "old";
  ASSERT_EQ(SaveImageFile(1, path.c_str(), kBmpFormat), 1);
  // The old three-byte content is gone. 2 pixels × 3 bytes pad to a stride of 8, so the file is 54
  // + 8 × 2 bytes.
  EXPECT_EQ(Read(path).size(), 54u + 8 * 2);
  const std::string missing = dir_ + "/nowhere/out.bmp";
  EXPECT_EQ(SaveImageFile(1, missing.c_str(), kBmpFormat), 0);
}

// A vacant slot, a null path and an icon each yield 0, and no file is created.
TEST_F(SaveTest, VacantSlotIconOrNoPathYieldZero) {
  const std::string path = dir_ + "/out.bmp";
  EXPECT_EQ(SaveImageFile(1, path.c_str(), kBmpFormat), 0);
  MakeImage(2, 2);
  EXPECT_EQ(SaveImageFile(1, nullptr, kBmpFormat), 0);
  TheImageTable().ClaimObject(3)->handle = Icon::Create(
      Bitmap::CreateDib(2, 2, 24, RowOrder::kTopDown), Bitmap::CreateDib(2, 2, 1, RowOrder::kTopDown));
  EXPECT_EQ(SaveImageFile(3, path.c_str(), kBmpFormat), 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SaveTest, DispatchGoesToTheFirstEncoderOfTheFormat) {
  ASSERT_TRUE(RegisterEncoder(&kZero));
  ASSERT_TRUE(RegisterEncoder(&kFakePng));
  ASSERT_TRUE(RegisterEncoder(&kSecondPng));
  MakeImage(5, 3);
  const std::string path = dir_ + "/x.png";
  // The first PNG encoder wins and its 42 is returned. Width 5 gives a stride of 16, and a call
  // without flags passes 7.
  EXPECT_EQ(SaveImageFile(1, path.c_str(), kPngFormat), 42);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.path, path);
  EXPECT_EQ(g_call.width, 5);
  EXPECT_EQ(g_call.height, 3);
  EXPECT_EQ(g_call.stride, 16u);
  EXPECT_EQ(g_call.flags, 7u);  // the short form's flags
  // Buffer row 0 is the picture's bottom row, where byte 2 is red. Row 2 is the top row, where
  // byte 0 is blue.
  EXPECT_EQ(g_call.buffer[2], 0xFF);                 // bottom-left red first
  EXPECT_EQ(g_call.buffer[2 * 16 + 0], 0xFF);        // top-left blue last
  EXPECT_EQ(SaveImageFile(1, path.c_str(), kPngFormat, 10), 42);
  EXPECT_EQ(g_call.flags, 10u);
  // FormatId 0 is always the BMP writer, never an encoder.
  const std::string bmp = dir_ + "/x.bmp";
  // kZero is registered for the BMP format, yet the save yields the writer's 1 rather than kZero's
  // 7.
  EXPECT_EQ(SaveImageFile(1, bmp.c_str(), kBmpFormat), 1);
}

TEST_F(SaveTest, UnknownFormatWritesNothing) {
  MakeImage(2, 2);
  const std::string path = dir_ + "/x.gif";
  // No encoder is registered for format 1 or for JPEG, so both saves yield 0 and the folder stays
  // empty.
  EXPECT_EQ(SaveImageFile(1, path.c_str(), 1), 0);
  EXPECT_EQ(SaveImageFile(1, path.c_str(), kJpegFormat), 0);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SaveTest, TheListHoldsAHundredEncoders) {
  // Exactly kMaxEncoders registrations succeed, and the next is refused.
  for (int i = 0; i < kMaxEncoders; ++i) ASSERT_TRUE(RegisterEncoder(&kSecondPng));
  EXPECT_FALSE(RegisterEncoder(&kFakePng));
}

}  // namespace
}  // namespace wt

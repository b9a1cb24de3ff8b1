/*
 * Drives LoadImageFile through two fake decoders registered in order. The first reads three bytes
 * and refuses; the second parses an 8-byte "FAKE" header and fills the rows. The fixture resets
 * the image store, the decoder list and the memory limit around each test, and writes input files
 * into a temporary folder. The fakes record what they saw in g_fake: probe order, file position at
 * probe, and the stride given to Decode.
 */
#include "image/image_loading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/image_decoder.h"
#include "image/image_table.h"
#include "image/memory_limit.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

// A fake format: "FAKE", a result byte, width and height bytes, then a
// colour byte; every pixel gets red = colour, green = x, blue = y.
struct FakeState {
  uint32_t width = 0, height = 0;
  int colour = 0;
  int result = 0;
  bool fail_decode = false;
  std::vector<std::string> probed;
  long position_at_probe = -1;
  size_t stride_seen = 0;
};
FakeState g_fake;

// Byte 4 is the probe's result and 0 refuses. The tests show 1 giving 24-bit rows and 2 giving
// 32-bit rows. Bytes 5 to 7 become the width, height and colour that FakeDecode and the size
// queries use.
int FakeProbe(std::FILE* file, const MemoryBlock* memory, const char* path) {
  g_fake.probed.push_back("fake");
  g_fake.position_at_probe = std::ftell(file);
  EXPECT_EQ(memory, nullptr);
  EXPECT_NE(path, nullptr);
  uint8_t header[8];
  if (std::fread(header, 1, 8, file) != 8 || std::string(header, header + 4) != "FAKE") return 0;
  g_fake.width = header[5];
  g_fake.height = header[6];
  g_fake.colour = header[7];
  g_fake.result = header[4];
  return header[4];
}
// Writes 4 bytes per pixel for result 2 and 3 otherwise: blue is y, green is x, red is the colour
// byte. With fail_decode set it returns 0 and writes nothing.
int FakeDecode(uint8_t* buffer, size_t stride, int reserved) {
  EXPECT_EQ(reserved, 0);
  g_fake.stride_seen = stride;
  if (g_fake.fail_decode) return 0;
  for (uint32_t y = 0; y < g_fake.height; ++y) {
    for (uint32_t x = 0; x < g_fake.width; ++x) {
      uint8_t* p = buffer + y * stride + x * (g_fake.result == 2 ? 4 : 3);
      p[0] = static_cast<uint8_t>(y);
      p[1] = static_cast<uint8_t>(x);
      p[2] = static_cast<uint8_t>(g_fake.colour);
    }
  }
  return 1;
}
uint32_t FakeWidth() { return g_fake.width; }
uint32_t FakeHeight() { return g_fake.height; }

int RefuseProbe(std::FILE* file, const MemoryBlock*, const char*) {
  g_fake.probed.push_back("refuse");
  char skip[3];
  (void)!std::fread(skip, 1, 3, file);  // moves the file; the store must rewind
  return 0;
}

const ImageDecoder kRefuser{&RefuseProbe, &FakeDecode, &FakeWidth, &FakeHeight};
const ImageDecoder kFake{&FakeProbe, &FakeDecode, &FakeWidth, &FakeHeight};

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitImageStore();
    InitDecoderList();
    g_fake = FakeState{};
    // The refuser is registered first, so every probe sequence begins with it, and it moves the
    // file before the fake reads.
    ASSERT_TRUE(RegisterDecoder(&kRefuser));
    ASSERT_TRUE(RegisterDecoder(&kFake));
    folder_ = std::make_unique<wt::testing::TempFolder>();
    dir_ = folder_->path();
  }
  void TearDown() override {
    ReleaseAllImages();
    InitDecoderList();
    SetPixelMemoryLimit(0);
    folder_.reset();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Fake(int result, int w, int h, int colour = 9) {
    std::string bytes = "FAKE";
    for (int b : {result, w, h, colour}) bytes += static_cast<char>(b);
    return bytes;
  }
  std::unique_ptr<wt::testing::TempFolder> folder_;
  std::string dir_;
};

// The fake still sees offset 0 after the refuser's read. The stride is 5 × 3 = 15 bytes padded to
// 16, and pixel (4, 2) decodes as red 9, green 4, blue 2.
TEST_F(LoadTest, DecodersAreProbedInOrderFromOffsetZero) {
  const std::string path = Write("a.fake", Fake(1, 5, 3));
  ASSERT_NE(LoadImageFile(0, path.c_str()), 0);
  EXPECT_EQ(g_fake.probed, (std::vector<std::string>{"refuse", "fake"}));
  EXPECT_EQ(g_fake.position_at_probe, 0);
  EXPECT_EQ(g_fake.stride_seen, 16u);
  const ImageRecord* r = TheImageTable().FindObject(0);
  EXPECT_EQ(r->width, 5);
  EXPECT_EQ(r->height, 3);
  EXPECT_EQ(r->depth, 24);
  EXPECT_EQ(r->flags, 0);
  auto* b = static_cast<Bitmap*>(ImageHandleOf(0));
  EXPECT_EQ(b->Order(), RowOrder::kTopDown);
  EXPECT_EQ(b->ColourAt(4, 2), MakeColour(9, 4, 2));
}

// With result 2, 3 pixels × 4 bytes gives a stride of 12 and a 32-bit image.
TEST_F(LoadTest, ResultTwoGives32BitRows) {
  const std::string path = Write("a.fake", Fake(2, 3, 2));
  ASSERT_NE(LoadImageFile(0, path.c_str()), 0);
  EXPECT_EQ(g_fake.stride_seen, 12u);
  EXPECT_EQ(ImageHandleOf(0)->Describe().bits_per_pixel, 32);
  EXPECT_EQ(static_cast<Bitmap*>(ImageHandleOf(0))->ColourAt(2, 1), MakeColour(9, 2, 1));
}

// 0x100 lies outside the low byte, so the record keeps only DisplayBitmapFlag.
TEST_F(LoadTest, DisplayFlagGivesADisplayBitmapAndKeepsTheFlag) {
  const std::string path = Write("a.fake", Fake(1, 3, 2));
  ASSERT_NE(LoadImageFile(0, path.c_str(), DisplayBitmapFlag | 0x100), 0);
  auto* b = static_cast<Bitmap*>(ImageHandleOf(0));
  EXPECT_TRUE(b->IsDisplayCompatible());
  EXPECT_EQ(b->ColourAt(2, 1), MakeColour(9, 2, 1));
  EXPECT_EQ(TheImageTable().FindObject(0)->flags, DisplayBitmapFlag);
}

// The blank image made first in slot 0 is released by the load's claim, so a failed decode leaves
// the slot vacant.
TEST_F(LoadTest, AFailedDecodeFailsTheLoad) {
  g_fake.fail_decode = true;
  const std::string path = Write("a.fake", Fake(1, 3, 2));
  ASSERT_NE(CreateBlankImage(0, 2, 2), 0);
  EXPECT_EQ(LoadImageFile(0, path.c_str()), 0);
  EXPECT_EQ(ImageHandleOf(0), nullptr);  // the old image is gone as well
}

TEST_F(LoadTest, RefusedFilesLeaveTheSlotVacant) {
  const std::string missing = dir_ + "/missing.png";
  const std::string empty = Write("empty", "");
  const std::string one = Write("one", "B");
  const std::string unknown = Write("x.png", "not a picture at all");
  // "BM" goes to the BMP reader alone, even when a decoder would take it.
  const std::string bm = Write("bm.fake", "BM" + Fake(1, 2, 2));
  // A blank image is put in slot 0 before each path, so the check also shows that a refused load
  // clears the slot.
  for (const std::string& path : {missing, empty, one, unknown, bm}) {
    ASSERT_NE(CreateBlankImage(0, 2, 2), 0);
    EXPECT_EQ(LoadImageFile(0, path.c_str()), 0) << path;
    EXPECT_EQ(ImageWidthOf(0), 0) << path;
  }
  EXPECT_EQ(LoadImageFile(0, nullptr), 0);
}

// The limit is set to exactly what 100×100 at 24 bits needs, so 200×200 is over it. A zero width
// is refused by the size check itself.
TEST_F(LoadTest, HugeClaimsAreRefusedBeforeAllocation) {
  SetPixelMemoryLimit(PictureMemoryNeed(100, 100, 24));
  const std::string path = Write("big.fake", Fake(1, 200, 200));
  EXPECT_EQ(LoadImageFile(0, path.c_str()), 0);
  EXPECT_EQ(g_fake.stride_seen, 0u);  // Decode never ran
  const std::string zero = Write("zero.fake", Fake(1, 0, 5));
  EXPECT_EQ(LoadImageFile(0, zero.c_str()), 0);
}

// After one successful and one failed AnySlot load, enumeration finds a single record, so the
// failure left no empty list record behind.
TEST_F(LoadTest, AnySlotLoadsGetNumbersAndFailuresLeaveNoRecord) {
  const std::string path = Write("a.fake", Fake(1, 3, 2));
  const ObjectNumber n = LoadImageFile(AnySlot, path.c_str());
  ASSERT_NE(n, 0);
  EXPECT_EQ(ImageWidthOf(n), 3);
  EXPECT_EQ(LoadImageFile(AnySlot, (dir_ + "/missing").c_str()), 0);
  ImageTable& table = TheImageTable();
  table.RewindObjects();
  ObjectNumber seen = 0;
  int records = 0;
  while (table.NextObject(&seen) != nullptr) ++records;
  EXPECT_EQ(records, 1);
}

// Exactly kMaxDecoders registrations succeed, and the next is refused.
TEST_F(LoadTest, TheListHoldsAHundredDecoders) {
  InitDecoderList();
  for (int i = 0; i < kMaxDecoders; ++i) ASSERT_TRUE(RegisterDecoder(&kRefuser));
  EXPECT_FALSE(RegisterDecoder(&kFake));
}

}  // namespace
}  // namespace wt

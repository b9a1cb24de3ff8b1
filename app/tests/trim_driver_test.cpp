#include "app/trim_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draw/drawing.h"
#include "image/image_table.h"
#include "platform/file_filters.h"
#include "platform/tests/fake_dialog_backend.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

class TrimDriverTest : public ::testing::Test {
 protected:
  // The program starts up once per process; so do these tests. Each test
  // gets a fresh image table and drawing state.
  static void SetUpTestSuite() { StartUp(); }
  void SetUp() override {
    InitDrawingDefaults();
    InitImageStore();
    folder_ = std::make_unique<wt::testing::TempFolder>();
    dir_ = folder_->path();
  }
  void TearDown() override {
    ShutDown();
    folder_.reset();
  }
  // A white w × h picture in slot 0 at the given depth.
  Bitmap* White(int32_t w, int32_t h, int depth = 24) {
    EXPECT_NE(CreateBlankImage(0, w, h, depth), 0);
    auto* b = static_cast<Bitmap*>(ImageHandleOf(0));
    b->Fill(0, 0, w, h, 0xFFFFFF);
    return b;
  }
  std::unique_ptr<wt::testing::TempFolder> folder_;
  std::string dir_;
};

TEST_F(TrimDriverTest, BlankPictureRunsOnlyTheFirstScan) {
  White(4, 3);
  TrimBox box{-7, -7, -7, -7};
  EXPECT_FALSE(FindTrimBox(3, 2, &box));
  EXPECT_EQ(box.left, -7);
  EXPECT_EQ(box.top, -7);
}

TEST_F(TrimDriverTest, FindsTheBoxOfEveryNonWhitePixel) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int32_t, int32_t>> marks;
    TrimBox want;
  };
  const Case cases[] = {
      {7, 5, {{3, 2}}, {3, 2, 3, 2}},
      {7, 5, {{1, 4}, {5, 0}}, {1, 0, 5, 4}},
      {7, 5, {{0, 0}, {6, 4}}, {0, 0, 6, 4}},
      {1, 5, {{0, 3}}, {0, 3, 0, 3}},
      {6, 1, {{2, 0}, {4, 0}}, {2, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    Bitmap* b = White(c.w, c.h);
    for (auto [x, y] : c.marks) b->SetColourAt(x, y, MakeColour(0, 0, 0));
    TrimBox box;
    ASSERT_TRUE(FindTrimBox(c.w - 1, c.h - 1, &box));
    EXPECT_EQ(box.left, c.want.left);
    EXPECT_EQ(box.top, c.want.top);
    EXPECT_EQ(box.right, c.want.right);
    EXPECT_EQ(box.bottom, c.want.bottom);
  }
}

// Wide pictures are scanned a strip of columns at a time: marks on strip
// edges, several in one strip at different rows, and random scatterings must
// give the box of every non-white pixel.
TEST_F(TrimDriverTest, ColumnScansOfWidePicturesFindTheOuterColumns) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int32_t, int32_t>> marks;
  };
  std::vector<Case> cases = {
      {200, 9, {{63, 4}}},
      {200, 9, {{64, 4}}},
      {200, 9, {{70, 1}, {66, 5}, {65, 8}, {130, 0}, {129, 3}}},
      {128, 3, {{0, 2}, {127, 0}}},
      {129, 3, {{128, 1}}},
      {300, 1, {{5, 0}, {299, 0}}},
  };
  std::srand(7);
  for (int i = 0; i < 40; ++i) {
    Case c{1 + std::rand() % 300, 1 + std::rand() % 40, {}};
    for (int n = 1 + std::rand() % 4; n > 0; --n) c.marks.push_back({std::rand() % c.w, std::rand() % c.h});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    Bitmap* b = White(c.w, c.h);
    TrimBox want{c.w, c.h, -1, -1};
    for (auto [x, y] : c.marks) {
      b->SetColourAt(x, y, MakeColour(0, 0, 0));
      want = {std::min(want.left, x), std::min(want.top, y), std::max(want.right, x),
              std::max(want.bottom, y)};
    }
    TrimBox box;
    ASSERT_TRUE(FindTrimBox(c.w - 1, c.h - 1, &box));
    EXPECT_EQ(box.left, want.left) << c.w << "x" << c.h;
    EXPECT_EQ(box.top, want.top) << c.w << "x" << c.h;
    EXPECT_EQ(box.right, want.right) << c.w << "x" << c.h;
    EXPECT_EQ(box.bottom, want.bottom) << c.w << "x" << c.h;
  }
  White(200, 50);
  TrimBox box;
  EXPECT_FALSE(FindTrimBox(199, 49, &box));
}

TEST_F(TrimDriverTest, NearWhiteIsContentAnd32BitFourthByteIsNot) {
  Bitmap* b = White(3, 3, 32);
  b->Row(0)[3] = 0x55;  // fourth byte of (0, 0): not colour
  b->SetColourAt(2, 1, MakeColour(255, 254, 255));
  TrimBox box;
  ASSERT_TRUE(FindTrimBox(2, 2, &box));
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 1);
}

TEST_F(TrimDriverTest, AnIconCannotBeReadSoAllOfItCounts) {
  TheImageTable().ClaimObject(0)->handle =
      Icon::Create(Bitmap::CreateDib(4, 3, 24, RowOrder::kTopDown),
                   Bitmap::CreateDib(4, 3, 1, RowOrder::kTopDown));
  TrimBox box;
  ASSERT_TRUE(FindTrimBox(3, 2, &box));
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 3);
  EXPECT_EQ(box.bottom, 2);
}

TEST_F(TrimDriverTest, TrimmedCopyHoldsExactlyTheKeptRectangle) {
  Bitmap* b = White(9, 7);
  b->SetColourAt(2, 1, MakeColour(10, 20, 30));
  b->SetColourAt(6, 5, MakeColour(200, 100, 50));
  const std::string path = dir_ + "/pic.bmp";
  ASSERT_TRUE(TrimLoadedPicture(path).written);
  auto* trimmed = static_cast<Bitmap*>(ImageHandleOf(1));
  ASSERT_NE(trimmed, nullptr);
  EXPECT_TRUE(trimmed->IsDisplayCompatible());
  EXPECT_EQ(trimmed->Width(), 5);
  EXPECT_EQ(trimmed->Height(), 5);
  EXPECT_EQ(trimmed->ColourAt(0, 0), MakeColour(10, 20, 30));
  EXPECT_EQ(trimmed->ColourAt(4, 4), MakeColour(200, 100, 50));
  EXPECT_EQ(trimmed->ColourAt(1, 0), 0xFFFFFFu);
  EXPECT_TRUE(fs::exists(dir_ + "/~pic.bmp"));
  EXPECT_EQ(fs::file_size(dir_ + "/~pic.bmp"), 54u + 16u * 5);
}

TEST_F(TrimDriverTest, RefusalsSayWhyAndWriteNoFile) {
  White(4, 4);
  EXPECT_EQ(TrimLoadedPicture(dir_ + "/blank.bmp").message, "kidding?!? that's a blank picture!");
  Bitmap* b = White(4, 4);
  b->SetColourAt(1, 1, 0);
  for (const char* name : {"pic.gif", "noext", "pic.tiff", "pic.png.", "dot.png\"x"}) {
    const PictureOutcome outcome = TrimLoadedPicture(dir_ + "/" + name);
    EXPECT_FALSE(outcome.written) << name;
    EXPECT_EQ(outcome.message, "can't save image!") << name;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(TrimLoadedPicture(dir_ + "/missing/pic.bmp").message, "can't save image!");
}

TEST_F(TrimDriverTest, ExtensionIsMatchedWithoutCaseAndTheNameKeepsIt) {
  Bitmap* b = White(4, 4);
  b->SetColourAt(1, 1, 0);
  ASSERT_TRUE(TrimLoadedPicture(dir_ + "/Scan.BMP").written);
  EXPECT_TRUE(fs::exists(dir_ + "/~Scan.BMP"));
}

TEST_F(TrimDriverTest, BackslashQuoteAndBarAreOrdinaryNameBytes) {
  fs::create_directory(dir_ + "/x|y");
  for (const char* name : {"a\\b.bmp", "a\"b.bmp", "x|y/pic.bmp", "\"lead.bmp"}) {
    Bitmap* b = White(4, 4);
    b->SetColourAt(1, 1, 0);
    const std::string path = dir_ + "/" + name;
    ASSERT_TRUE(TrimLoadedPicture(path).written) << name;
    EXPECT_TRUE(fs::exists(TrimmedPathOf(path))) << name;
  }
}

TEST_F(TrimDriverTest, TrimmedPathPutsATildeBeforeTheName) {
  EXPECT_EQ(TrimmedPathOf("/home/u/a b/x.png"), "/home/u/a b/~x.png");
  EXPECT_EQ(TrimmedPathOf("x.png"), "~x.png");
  EXPECT_EQ(TrimmedPathOf("~x.png"), "~~x.png");
  EXPECT_EQ(TrimmedPathOf("/a\\b/c|d/\"q\\r.png"), "/a\\b/c|d/~\"q\\r.png");
  EXPECT_EQ(TrimmedPathOf("D:\\pics\\Scan.PNG"), "~D:\\pics\\Scan.PNG");
}

TEST_F(TrimDriverTest, NoArgumentAndNoDialogIsAUsageError) {
  EXPECT_EQ(TrimPicture(""), kExitUsage);
}

// Pictures are read by content, so the dialog offers, after the usual
// three, every extension of a format that is read.
TEST_F(TrimDriverTest, TheDialogOffersTheUsualThreeFirstThenEveryExtensionRead) {
  FakeDialogBackend dialogs;
  dialogs.cancel = true;
  ScopedDialogBackend scoped(&dialogs);
  EXPECT_EQ(TrimPicture(""), kExitDone);
  ASSERT_EQ(dialogs.open_file_calls.size(), 1u);
  const FakeDialogBackend::OpenFileCall& call = dialogs.open_file_calls[0];
  EXPECT_EQ(call.record.filter_index, 1u);
  const std::vector<FileFilter> filters = FiltersOf(call.filter.data());
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg", "*.png"}));
  EXPECT_EQ(filters[1].patterns,
            (std::vector<std::string>{"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.ico"}));
}

}  // namespace
}  // namespace wt

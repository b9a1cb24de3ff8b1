#include "app/batch_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "codecs/codecs.h"
#include "platform/output_file.h"
#include "platform/picture_batch.h"
#include "platform/tests/fake_dialog_backend.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

TEST(BatchTrimTest, OutcomesCrossProcessesWhole) {
  PictureOutcome failed;
  failed.message = "can't load image!";
  failed.cause = "PNG: IDAT: CRC error";
  PictureOutcome written;
  written.written = true;
  written.warnings = {"one", "two"};
  for (const PictureOutcome& outcome : {failed, written, PictureOutcome{}}) {
    const PictureOutcome back = DecodeOutcome(EncodeOutcome(outcome));
    EXPECT_EQ(back.written, outcome.written);
    EXPECT_EQ(back.message, outcome.message);
    EXPECT_EQ(back.cause, outcome.cause);
    EXPECT_EQ(back.warnings, outcome.warnings);
  }
  for (const std::string& cut : {std::string(), std::string("w"), std::string("fabc")}) {
    EXPECT_EQ(DecodeOutcome(cut).message, "ended without a result");
  }
}

TEST(BatchTrimTest, EachPictureInFlightGetsItsShareOfTheMemory) {
  EXPECT_EQ(ShareOfLimits(Limits{1000}, 4).pixel_memory, 250u);
  EXPECT_EQ(ShareOfLimits(Limits{3}, 8).pixel_memory, 1u);
  EXPECT_EQ(ShareOfLimits(Limits{1000}, 0).pixel_memory, 1000u);

  // Two pictures that each fit the whole limit but not half of it: where
  // they run at once, both are refused; one after another, both are written.
  wt::testing::TempFolder folder;
  Bitmap picture = Bitmap::Create(40, 30, PixelFormat::kBgr24);  // black: all content
  for (const char* name : {"a.bmp", "b.bmp"}) {
    OutputFile file;
    ASSERT_TRUE(file.Open(folder.Path(name)));
    ASSERT_TRUE(EncodePicture(Format::kBmp, picture.View(), {}, {}, file, {}).ok());
    ASSERT_TRUE(file.Commit());
  }
  FakeDialogBackend boxes;
  DialogBackend* previous = SetDialogBackend(&boxes);
  ::testing::internal::CaptureStderr();
  const int status = TrimPictureBatch({folder.Path("a.bmp"), folder.Path("b.bmp")}, {}, {},
                                      Limits{PictureMemoryNeed(40, 30, 24)});
  const std::string said = ::testing::internal::GetCapturedStderr();
  SetDialogBackend(previous);
  const bool at_once = std::min<unsigned>(BatchProcessLimit(), 2) > 1;
  EXPECT_EQ(status, at_once ? kExitError : kExitDone) << said;
  EXPECT_EQ(std::filesystem::exists(folder.Path("~a.bmp")), !at_once);
  if (at_once) {
    EXPECT_NE(said.find("b.bmp: can't load image! (40 × 30 is beyond the memory limit)"),
              std::string::npos)
        << said;
  }
}

}  // namespace
}  // namespace wt

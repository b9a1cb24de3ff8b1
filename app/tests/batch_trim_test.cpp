#include "app/batch_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
  failed.warnings = {"damaged"};
  failed.notes = {"background #e6e6e6 (from its corners)"};
  PictureOutcome written;
  written.written = true;
  written.measured = true;
  written.width = 2147483647;
  written.height = 9;
  written.box = Rect{1, 2, 3, 4};
  written.output_path = "out/~a b.png";
  written.warnings = {"one", "", "two"};
  written.notes = {"lossless: kept 3 more rows at the top, 0 more columns at the left", ""};
  PictureOutcome skipped;
  skipped.skipped = true;
  skipped.notes = {"skipped, it is the output of a.png"};
  for (const PictureOutcome& outcome : {failed, written, skipped, PictureOutcome{}}) {
    const PictureOutcome back = DecodeOutcome(EncodeOutcome(outcome));
    EXPECT_EQ(back.written, outcome.written);
    EXPECT_EQ(back.skipped, outcome.skipped);
    EXPECT_EQ(back.measured, outcome.measured);
    EXPECT_EQ(back.message, outcome.message);
    EXPECT_EQ(back.cause, outcome.cause);
    EXPECT_EQ(back.warnings, outcome.warnings);
    EXPECT_EQ(back.notes, outcome.notes);
    EXPECT_EQ(back.output_path, outcome.output_path);
    EXPECT_EQ(back.width, outcome.width);
    EXPECT_EQ(back.height, outcome.height);
    EXPECT_EQ(back.box, outcome.box);
  }
  // Cut anywhere, the bytes are no outcome.
  const std::string whole = EncodeOutcome(written);
  for (const std::string& cut : {std::string(), std::string("w"), std::string("fabc"),
                                 whole.substr(0, 20), whole.substr(0, whole.size() - 1)}) {
    EXPECT_EQ(DecodeOutcome(cut).message, "ended without a result");
  }
}

TEST(BatchTrimTest, APictureNamedWithItsOwnOutputIsSkipped) {
  const std::vector<std::string> paths = {"a.png", "~a.png", "s/b.png", "s/~b.png", "out/~b.png",
                                          "~a.png", "~~a.png", "c.png", "c.png"};
  TrimSettings beside;
  EXPECT_EQ(OutputsAmong(paths, beside),
            (std::vector<size_t>{kNotAnOutput, 0, kNotAnOutput, 2, kNotAnOutput, 0, 1,
                                 kNotAnOutput, kNotAnOutput}));
  TrimSettings folder;
  folder.output_place = OutputPlace::kFolder;
  folder.output_folder = "out";
  EXPECT_EQ(OutputsAmong({"s/b.png", "out/~b.png", "~b.png"}, folder),
            (std::vector<size_t>{kNotAnOutput, 0, kNotAnOutput}));
  TrimSettings in_place;
  in_place.output_place = OutputPlace::kInPlace;
  EXPECT_EQ(OutputsAmong({"a.png", "~a.png", "a.png"}, in_place),
            (std::vector<size_t>(3, kNotAnOutput)));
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

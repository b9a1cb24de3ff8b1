#include "app/batch_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

TEST(BatchTrimTest, PicturesAreToldApartAsFilesNotAsSpelt) {
  using Kind = PictureRole::Kind;
  constexpr PictureRole kTrim{};
  wt::testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path("s"));
  std::filesystem::create_directory(folder.Path("out"));
  for (const char* name : {"a.png", "~a.png", "s/b.png", "s/~b.png", "c.png", "s/c.png"}) {
    std::FILE* file = std::fopen(folder.Path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  // Another name of a.png: a link, or where links cannot be made (Wine) a
  // hard link.
  std::error_code error;
  std::filesystem::create_symlink(folder.Path("a.png"), folder.Path("link.png"), error);
  if (error) std::filesystem::create_hard_link(folder.Path("a.png"), folder.Path("link.png"));
  const auto at = [&](const char* name) { return folder.Path(name); };

  TrimSettings beside;
  // Its output however spelt (and even where the output is not there yet),
  // the same file twice however spelt, and a name that does not exist.
  EXPECT_EQ(PlanBatch({at("a.png"), at("./~a.png"), at("s/b.png"), at("s/../s/~b.png"),
                       at("c.png"), at("./a.png"), at("link.png"), at("s/c.png"),
                       at("s/~c.png"), at("missing.png"), at("missing.png")},
                      beside),
            (std::vector<PictureRole>{kTrim, {Kind::kOutputOf, 0}, kTrim, {Kind::kOutputOf, 2},
                                      kTrim, {Kind::kNamedBefore, 0}, {Kind::kNamedBefore, 0},
                                      kTrim, {Kind::kOutputOf, 7}, kTrim,
                                      {Kind::kNamedBefore, 9}}));

  // -o: two pictures of one name go to one file; the later is refused. The
  // folder named as "." or by its full path is the same folder.
  TrimSettings into;
  into.output_place = OutputPlace::kFolder;
  into.output_folder = at("out");
  EXPECT_EQ(PlanBatch({at("s/c.png"), at("c.png"), at("out/~c.png")}, into),
            (std::vector<PictureRole>{kTrim, {Kind::kSameOutputAs, 0}, {Kind::kOutputOf, 0}}));
  into.output_folder = folder.path() + "/./";
  EXPECT_EQ(PlanBatch({at("s/b.png"), at("a.png"), at("~a.png")}, into),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kOutputOf, 1}}));

  // Where nothing is written no picture is another's output; the same file
  // is still measured once.
  TrimSettings check;
  check.write_nothing = true;
  EXPECT_EQ(PlanBatch({at("a.png"), at("~a.png"), at("a.png")}, check),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kNamedBefore, 0}}));
  TrimSettings in_place;
  in_place.output_place = OutputPlace::kInPlace;
  EXPECT_EQ(PlanBatch({at("a.png"), at("~a.png"), at("link.png")}, in_place),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kNamedBefore, 0}}));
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

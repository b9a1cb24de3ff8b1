/*
 * Tests OutcomeReport, which takes each picture's PictureOutcome through Add and gives the exit
 * status from Finish. Add writes error, warning and note lines to standard error as pictures
 * arrive. Message boxes go through a dialog backend that the fixture swaps for a fake, so the
 * tests can count the calls. A report for one picture shows its box at once. A report for several
 * holds every error for a single box at Finish, so nothing modal interrupts the batch.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/outcome_report.h"
#include "platform/tests/fake_dialog_backend.h"

namespace wt {
namespace {

PictureOutcome Written() {
  PictureOutcome outcome;
  outcome.written = true;
  return outcome;
}

PictureOutcome Failure(const char* message) {
  PictureOutcome outcome;
  outcome.message = message;
  return outcome;
}

class OutcomeReportTest : public ::testing::Test {
 protected:
  // The fake backend is installed for each test and the previous one restored in TearDown, so the
  // global setting does not leak into later tests.
  void SetUp() override { previous_ = SetDialogBackend(&boxes_); }
  void TearDown() override { SetDialogBackend(previous_); }
  FakeDialogBackend boxes_;
  DialogBackend* previous_ = nullptr;
};

TEST_F(OutcomeReportTest, OnePictureShowsItsMessageAsItIs) {
  // With a count of one, neither the line nor the box names the file, and the box appears during
  // Add; Finish then adds no second box.
  OutcomeReport report(1);
  ::testing::internal::CaptureStderr();
  report.Add("a.png", Failure("can't load image!"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: can't load image!\n");
  ASSERT_EQ(boxes_.message_box_calls.size(), 1u);
  EXPECT_EQ(boxes_.message_box_calls[0].title, "error");
  EXPECT_EQ(boxes_.message_box_calls[0].text, "can't load image!");
  EXPECT_EQ(report.Finish(), kExitError);
  EXPECT_EQ(boxes_.message_box_calls.size(), 1u);
}

// "p<i>.png", built by appending: GCC 12 warns falsely (-Wrestrict) on
// "p" + std::to_string(i).
std::string NumberedPicture(int i) {
  std::string name = "p";
  name += std::to_string(i);
  name += ".png";
  return name;
}

// Of 27 pictures, one is written, one is written with a warning, and 25 fail. The warning reaches
// standard error but not the box.
TEST_F(OutcomeReportTest, SeveralPicturesShareOneBoxAtTheEnd) {
  OutcomeReport report(27);
  ::testing::internal::CaptureStderr();
  report.Add("first.png", Written());
  PictureOutcome damaged = Written();
  damaged.warnings = {"damaged JPEG data; the missing part is filled"};
  report.Add("cut.jpg", damaged);
  for (int i = 0; i < 25; ++i) {
    report.Add(NumberedPicture(i), Failure("can't load image!"));
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(boxes_.message_box_calls.empty());  // nothing modal during the batch
  EXPECT_EQ(report.Finish(), kExitError);

  std::string lines = "warning: cut.jpg: damaged JPEG data; the missing part is filled\n";
  std::string box;
  for (int i = 0; i < 25; ++i) {
    const std::string line = NumberedPicture(i) + ": can't load image!";
    lines += "error: " + line + "\n";
    // The box lists only the first 20 errors; the other 25 - 20 = 5 are folded into the closing
    // "... and 5 more".
    if (i < 20) box += line + "\n";
  }
  EXPECT_EQ(said, lines);
  ASSERT_EQ(boxes_.message_box_calls.size(), 1u);
  EXPECT_EQ(boxes_.message_box_calls[0].title, "error");
  EXPECT_EQ(boxes_.message_box_calls[0].text, box + "... and 5 more");
}

// With one picture the cause sits in parentheses on the line but on its own line in the box. With
// several, the picture's name is put in front of both.
TEST_F(OutcomeReportTest, TheCauseFollowsTheTextOnTheLineAndUnderItInTheBox) {
  PictureOutcome missing = Failure("can't load image!");
  missing.cause = "no such file";
  OutcomeReport one(1);
  ::testing::internal::CaptureStderr();
  one.Add("a.png", missing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: can't load image! (no such file)\n");
  ASSERT_EQ(boxes_.message_box_calls.size(), 1u);
  EXPECT_EQ(boxes_.message_box_calls[0].text, "can't load image!\n(no such file)");
  EXPECT_EQ(one.Finish(), kExitError);

  OutcomeReport several(2);
  ::testing::internal::CaptureStderr();
  several.Add("a.png", missing);
  several.Add("b.png", Written());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error: a.png: can't load image! (no such file)\n");
  EXPECT_EQ(several.Finish(), kExitError);
  EXPECT_EQ(boxes_.message_box_calls.back().text, "a.png: can't load image! (no such file)");
}

// When every picture is written, the report prints nothing, shows no box and returns kExitDone.
TEST_F(OutcomeReportTest, EveryPictureWrittenIsSilentSuccess) {
  OutcomeReport report(2);
  report.Add("a.png", Written());
  report.Add("b.png", Written());
  EXPECT_EQ(report.Finish(), kExitDone);
  EXPECT_TRUE(boxes_.message_box_calls.empty());
}

// A newline in a name cannot forge a line, on standard error or in the box.
TEST_F(OutcomeReportTest, NamesWithControlBytesAreQuotedInLinesAndBox) {
  // The names are shown in $'...' form with \n escaped, so the embedded "error:" text stays inside
  // a single line.
  OutcomeReport report(2);
  ::testing::internal::CaptureStderr();
  PictureOutcome damaged = Written();
  damaged.warnings = {"damaged"};
  report.Add("cut\n.jpg", damaged);
  report.Add("a\nerror: b.png: ok", Failure("can't load image!"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: $'cut\\n.jpg': damaged\n"
            "error: $'a\\nerror: b.png: ok': can't load image!\n");
  EXPECT_EQ(report.Finish(), kExitError);
  ASSERT_EQ(boxes_.message_box_calls.size(), 1u);
  EXPECT_EQ(boxes_.message_box_calls[0].text, "$'a\\nerror: b.png: ok': can't load image!");
}

// Builds a measured 20x14 picture; the box decides whether a trim would change it.
PictureOutcome Measured(Rect box, bool written) {
  PictureOutcome outcome;
  outcome.measured = true;
  outcome.written = written;
  outcome.width = 20;
  outcome.height = 14;
  outcome.box = box;
  return outcome;
}

// --check: the pictures that would change on standard output, their notes
// on standard error, and status 1 when there is one; --print instead of the
// list when both are asked for.
TEST_F(OutcomeReportTest, CheckListsWhatWouldChangeAndSaysSoInTheStatus) {
  struct Case {
    ReportSettings settings;
    std::string out;
    int status;
  };
  // Each printed line gives the box as WxH+X+Y followed by the picture size.
  const std::string lines =
      "a: 20x14+0+0 of 20x14\nb: 10x8+3+2 of 20x14\nc: 1x1+0+0 of 20x14\n";
  // Check mode alone lists only b and c, whose boxes differ from the full 20x14, while a is
  // unchanged. A change makes check return kExitError, and without check the status is kExitDone.
  // The note reaches standard error in every mode.
  const Case cases[] = {
      {{PrintStyle::kNone, true}, "b\nc\n", kExitError},
      {{PrintStyle::kText, true}, lines, kExitError},
      {{PrintStyle::kText, false}, lines, kExitDone},
      {{PrintStyle::kNone, false}, "", kExitDone},
  };
  for (const Case& c : cases) {
    OutcomeReport report(3, c.settings);
    PictureOutcome noted = Measured(Rect{3, 2, 10, 8}, false);
    noted.notes = {"background #e6e6e6 (from its corners)"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    report.Add("a", Measured(Rect{0, 0, 20, 14}, false));
    report.Add("b", noted);
    report.Add("c", Measured(Rect{0, 0, 1, 1}, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "note: b: background #e6e6e6 (from its corners)\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(report.Finish(), c.status);
  }
  // In check mode, a picture whose box is the whole picture would not change, so the status stays
  // kExitDone and no box is shown.
  OutcomeReport unchanged(1, {PrintStyle::kNone, true});
  unchanged.Add("a", Measured(Rect{0, 0, 20, 14}, false));
  EXPECT_EQ(unchanged.Finish(), kExitDone);
  EXPECT_TRUE(boxes_.message_box_calls.empty());
}

}  // namespace
}  // namespace wt

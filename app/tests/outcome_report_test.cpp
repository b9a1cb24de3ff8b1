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
  void SetUp() override { previous_ = SetDialogBackend(&boxes_); }
  void TearDown() override { SetDialogBackend(previous_); }
  FakeDialogBackend boxes_;
  DialogBackend* previous_ = nullptr;
};

TEST_F(OutcomeReportTest, OnePictureShowsItsMessageAsItIs) {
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
    if (i < 20) box += line + "\n";
  }
  EXPECT_EQ(said, lines);
  ASSERT_EQ(boxes_.message_box_calls.size(), 1u);
  EXPECT_EQ(boxes_.message_box_calls[0].title, "error");
  EXPECT_EQ(boxes_.message_box_calls[0].text, box + "... and 5 more");
}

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

TEST_F(OutcomeReportTest, EveryPictureWrittenIsSilentSuccess) {
  OutcomeReport report(2);
  report.Add("a.png", Written());
  report.Add("b.png", Written());
  EXPECT_EQ(report.Finish(), kExitDone);
  EXPECT_TRUE(boxes_.message_box_calls.empty());
}

// A newline in a name cannot forge a line, on standard error or in the box.
TEST_F(OutcomeReportTest, NamesWithControlBytesAreQuotedInLinesAndBox) {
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

}  // namespace
}  // namespace wt

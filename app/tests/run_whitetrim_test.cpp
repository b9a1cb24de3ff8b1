/*
 * Checks TrimNamedPictures when no picture is named, with a FakeDialogBackend installed through
 * ScopedDialogBackend before each call so the call reaches it instead of a real dialog. The tests
 * cover a dialog that cannot start, a dialog the user cancels (and the filters it was shown), and
 * a picture chosen in the dialog, trimmed under the settings passed in.
 */
#include "tests/support/sink_file.h"
#include "app/run_whitetrim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/trim_driver.h"
#include "codecs/codecs.h"
#include "platform/dialogs.h"
#include "platform/output_file.h"
#include "platform/tests/fake_dialog_backend.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

TEST(RunWhitetrimTest, NoArgumentAndNoDialogIsAUsageError) {
  FakeDialogBackend dialogs;
  // With no dialog there is no picture at all, so the run ends as a bad command line and prints
  // its usage to stderr.
  dialogs.starts = false;
  ScopedDialogBackend scoped(&dialogs);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TrimNamedPictures({}), kExitUsage);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("usage:"), std::string::npos);
}

// Pictures are read by content, so the dialog offers, after the usual
// three, every extension of a format that is read.
TEST(RunWhitetrimTest, TheDialogOffersTheUsualThreeFirstThenEveryExtensionRead) {
  FakeDialogBackend dialogs;
  dialogs.chosen_path.clear();  // the user cancels
  ScopedDialogBackend scoped(&dialogs);
  // Cancelling is no failure: the run ends with kExitDone, the status the exit constants give a
  // cancelled dialog.
  EXPECT_EQ(TrimNamedPictures({}), kExitDone);
  ASSERT_EQ(dialogs.open_file_calls.size(), 1u);
  const FakeDialogBackend::OpenFileCall& call = dialogs.open_file_calls[0];
  EXPECT_EQ(call.title, "choooose");
  EXPECT_EQ(call.preselected, 0u);
  const std::vector<FileFilter>& filters = call.filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "*.bmp;*.jpg;*.png");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg", "*.png"}));
  // The second filter adds .jpeg and .ico to the usual three.
  EXPECT_EQ(filters[1].patterns,
            (std::vector<std::string>{"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.ico"}));
}

// The options hold for the picture the dialog gives as for one named.
TEST(RunWhitetrimTest, TheOptionsApplyToThePictureTheDialogGives) {
  wt::testing::TempFolder folder;
  // An all-black picture has no white margin, so its box is the whole 6 × 5 and the printed line
  // shows nothing trimmed.
  Bitmap picture = Bitmap::Create(6, 5, kBgr8);  // black: nothing to trim
  testing::SinkFile file;
  ASSERT_TRUE(file.Open(folder.Path("a.bmp")));
  ASSERT_TRUE(EncodePicture(Format::kBmp, picture.View(), {}, {}, file, {}).ok());
  ASSERT_TRUE(file.Commit());
  std::filesystem::create_directory(folder.Path("out"));
  FakeDialogBackend dialogs;
  dialogs.chosen_path = folder.Path("a.bmp");
  ScopedDialogBackend scoped(&dialogs);
  TrimSettings settings;
  settings.output_place = OutputPlace::kFolder;
  settings.output_folder = folder.Path("out");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(TrimNamedPictures({}, settings, ReportSettings{PrintStyle::kText, false}), kExitDone);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), folder.Path("a.bmp") + ": 6x5+0+0 of 6x5\n");
  // The output lands in the folder as ~a.bmp, and nothing is written beside the picture.
  EXPECT_TRUE(std::filesystem::exists(folder.Path("out/~a.bmp")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("~a.bmp")));
}

}  // namespace
}  // namespace wt

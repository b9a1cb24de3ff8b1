#include "app/run_whitetrim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trim_driver.h"
#include "platform/dialogs.h"
#include "platform/tests/fake_dialog_backend.h"

namespace wt {
namespace {

TEST(RunWhitetrimTest, NoArgumentAndNoDialogIsAUsageError) {
  FakeDialogBackend dialogs;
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
  EXPECT_EQ(TrimNamedPictures({}), kExitDone);
  ASSERT_EQ(dialogs.open_file_calls.size(), 1u);
  const FakeDialogBackend::OpenFileCall& call = dialogs.open_file_calls[0];
  EXPECT_EQ(call.title, "choooose");
  EXPECT_EQ(call.preselected, 0u);
  const std::vector<FileFilter>& filters = call.filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "*.bmp;*.jpg;*.png");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg", "*.png"}));
  EXPECT_EQ(filters[1].patterns,
            (std::vector<std::string>{"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.ico"}));
}

}  // namespace
}  // namespace wt

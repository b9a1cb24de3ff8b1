// AskOpenFileName and ShowMessageBox over a fake backend: what the dialog
// is asked and what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/tests/fake_dialog_backend.h"

namespace wt {
namespace {

// Two filters, so that preselected 1 is valid and 2 is one past the list.
const std::vector<FileFilter> kFilters = {
    {"*.bmp;*.jpg;*.png", {"*.bmp", "*.jpg", "*.png"}},
    {"JPEG", {"*.jpg", "*.jpeg"}},
};

// backend_ is declared first, so it is built before scoped_ installs it, and scoped_ puts the
// previous backend back before backend_ is destroyed.
class OpenFileDialogTest : public testing::Test {
 protected:
  FakeDialogBackend backend_;
  ScopedDialogBackend scoped_{&backend_};
};

TEST_F(OpenFileDialogTest, AsksWithTheTitleAndFiltersAndGivesTheAnswer) {
  backend_.chosen_path = "/home/me/pics/scan.png";
  // The title, filters and position reach the backend unchanged, and its chosen path is the
  // result.
  EXPECT_EQ(AskOpenFileName("choooose", kFilters, 1), "/home/me/pics/scan.png");
  ASSERT_EQ(backend_.open_file_calls.size(), 1u);
  EXPECT_EQ(backend_.open_file_calls[0].title, "choooose");
  EXPECT_EQ(backend_.open_file_calls[0].filters, kFilters);
  EXPECT_EQ(backend_.open_file_calls[0].preselected, 1u);

  // A position past the list chooses the first filter.
  AskOpenFileName("choooose", kFilters, 2);
  // Position 2 equals the list's size, so the first filter is asked for.
  EXPECT_EQ(backend_.open_file_calls[1].preselected, 0u);

  // The fake answers cancel with an empty path, which AskOpenFileName returns as is.
  backend_.chosen_path.clear();  // cancelled
  EXPECT_EQ(AskOpenFileName("choooose", kFilters, 0), "");
}

// When Start fails, neither dialog reaches the backend: the open dialog gives an empty path and
// the message box false.
TEST_F(OpenFileDialogTest, NoDialogWhenTheBackendCannotStart) {
  backend_.starts = false;
  backend_.chosen_path = "/tmp/a.png";
  EXPECT_FALSE(DialogsAvailable());
  EXPECT_EQ(AskOpenFileName("choooose", kFilters, 0), "");
  EXPECT_FALSE(ShowMessageBox("error", "can't load image!"));
  EXPECT_TRUE(backend_.open_file_calls.empty());
  EXPECT_TRUE(backend_.message_box_calls.empty());
}

TEST_F(OpenFileDialogTest, MessageBoxShowsTheTextAsItIsAndWritesNoLine) {
  const std::string text = "invalid \tproportions.\r\nwidth or height is 0!";
  // stderr is captured to check that a shown message box writes nothing there; the text, with its
  // CR LF, reaches the backend unchanged.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ShowMessageBox("error", text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(backend_.message_box_calls.size(), 1u);
  EXPECT_EQ(backend_.message_box_calls[0].title, "error");
  EXPECT_EQ(backend_.message_box_calls[0].text, text);

  backend_.message_box_shown = false;
  // A box the backend did not show makes ShowMessageBox return false.
  EXPECT_FALSE(ShowMessageBox("error", text));
}

}  // namespace
}  // namespace wt

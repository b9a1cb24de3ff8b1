// AskOpenFileName and ShowMessageBox over a fake backend: what the dialog
// is asked, what comes back, and the dialog's own window while it is up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dialogs.h"
#include "platform/tests/fake_dialog_backend.h"
#include "platform/window_locking.h"

namespace wt {
namespace {

using namespace std::string_literals;

constexpr const char* kPattern = "*.bmp;*.jpg;*.png|*.bmp;*.jpg;*.png";

class OpenFileDialogTest : public testing::Test {
 protected:
  FakeDialogBackend backend_;
  ScopedDialogBackend scoped_{&backend_};
};

TEST_F(OpenFileDialogTest, AsksWithTheRecordTheDriverNeeds) {
  backend_.chosen_path = "/home/me/pics/scan.png";
  EXPECT_EQ(AskOpenFileName("choooose", "", kPattern, 0), "/home/me/pics/scan.png");

  ASSERT_EQ(backend_.open_file_calls.size(), 1u);
  const auto& call = backend_.open_file_calls[0];
  EXPECT_EQ(call.record.size, sizeof(OpenFileRecord));
  EXPECT_EQ(call.record.flags, 0x8080Cu);
  EXPECT_EQ(call.record.flags & kOpenFilePathMustExist, kOpenFilePathMustExist);
  EXPECT_EQ(call.record.max_file, 10000u);
  EXPECT_EQ(call.record.file, FileNameBuffer());
  EXPECT_EQ(call.record.filter_index, 1u);
  EXPECT_EQ(call.record.owner, 0u);
  EXPECT_EQ(call.title, "choooose");
  EXPECT_EQ(std::string(call.filter.data(), call.filter.size()),
            "*.bmp;*.jpg;*.png\0*.bmp;*.jpg;*.png\0\0"s);
  // An empty default file: an empty initial folder and name.
  EXPECT_TRUE(call.has_initial_dir);
  EXPECT_EQ(call.initial_dir, "");
  EXPECT_EQ(call.initial_name, "");
  EXPECT_TRUE(LockedWindowList().empty());
}

TEST_F(OpenFileDialogTest, DefaultFileAndPatternPosition) {
  backend_.cancel = true;
  AskOpenFileName("t", "D:\\pics\\a.png", "P|*.png|J|*.jpg", 1);
  AskOpenFileName("t", nullptr, nullptr, 0);
  ASSERT_EQ(backend_.open_file_calls.size(), 2u);
  EXPECT_EQ(backend_.open_file_calls[0].initial_dir, "D:\\pics");
  EXPECT_EQ(backend_.open_file_calls[0].initial_name, "a.png");
  EXPECT_EQ(backend_.open_file_calls[0].record.filter_index, 2u);
  // No default file: no initial folder at all; no pattern: no filter.
  EXPECT_FALSE(backend_.open_file_calls[1].has_initial_dir);
  EXPECT_EQ(backend_.open_file_calls[1].initial_name, "");
  EXPECT_EQ(std::string(backend_.open_file_calls[1].filter.data(), 1), "\0"s);
}

TEST_F(OpenFileDialogTest, CancelNoDialogAndTheBufferBetweenCalls) {
  backend_.chosen_path = "/tmp/a-rather-long-first-answer.png";
  EXPECT_EQ(AskOpenFileName("t", "", kPattern, 0), "/tmp/a-rather-long-first-answer.png");
  // The buffer starts empty each time: nothing of the last answer shows.
  backend_.cancel = true;
  EXPECT_EQ(AskOpenFileName("t", "", kPattern, 0), "");
  EXPECT_EQ(backend_.open_file_calls.back().initial_name, "");
  EXPECT_EQ(std::memchr(FileNameBuffer(), 'a', kFileNameBufferSize), nullptr);

  backend_.cancel = false;
  backend_.chosen_path = "/tmp/b.png";
  EXPECT_EQ(AskOpenFileName("t", "", kPattern, 0), "/tmp/b.png");

  backend_.starts = false;
  EXPECT_EQ(AskOpenFileName("t", "", kPattern, 0), "");
  EXPECT_FALSE(DialogsAvailable());
  EXPECT_EQ(backend_.open_file_calls.size(), 3u);
}

TEST_F(OpenFileDialogTest, ALongestPathFitsAndTheAnswerIsCopiedOut) {
  backend_.chosen_path = "/" + std::string(kFileNameBufferSize - 2, 'p');
  const std::string answer = AskOpenFileName("t", "", kPattern, 0);
  EXPECT_EQ(answer, backend_.chosen_path);
  FileNameBuffer()[0] = 'x';
  EXPECT_EQ(answer[0], '/');
}

TEST_F(OpenFileDialogTest, TheDialogIsAForegroundWindowOfThisThreadWhileUp) {
  const ScopedWindow other_process({.title = "other", .process_id = CurrentProcessId() + 1});
  SetForegroundWindow(*other_process);
  WindowHandle seen = kNoWindow;
  backend_.while_shown = [&] {
    seen = ForegroundWindow();
    EXPECT_EQ(WindowThreadProcessId(seen, nullptr), CurrentThreadId());
    EXPECT_TRUE(IsWindowVisible(seen) && IsWindowEnabled(seen));
  };
  backend_.cancel = true;
  AskOpenFileName("choooose", "", kPattern, 0);
  EXPECT_EQ(backend_.open_file_calls[0].record.owner, 0u);  // not ours: no owner
  EXPECT_NE(seen, kNoWindow);
  EXPECT_EQ(WindowThreadProcessId(seen, nullptr), 0u);  // gone again
  EXPECT_EQ(ForegroundWindow(), *other_process);

  // A foreground window of this process owns the dialogs.
  const ScopedWindow ours({.title = "ours"});
  SetForegroundWindow(*ours);
  AskOpenFileName("choooose", "", kPattern, 0);
  ShowMessageBox("error", "x");
  EXPECT_EQ(backend_.open_file_calls[1].record.owner, static_cast<uint32_t>(*ours));
  EXPECT_EQ(backend_.message_box_calls[0].owner, *ours);
  EXPECT_EQ(ForegroundWindow(), *ours);
}

TEST_F(OpenFileDialogTest, MessageBoxGoesToStandardErrorAndToTheBackend) {
  const char* text = "invalid \tproportions.\r\nwidth or height is 0!";
  backend_.message_box_result = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("error", text), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: "s + text + "\n");
  ASSERT_EQ(backend_.message_box_calls.size(), 1u);
  EXPECT_EQ(backend_.message_box_calls[0].title, "error");
  EXPECT_EQ(backend_.message_box_calls[0].text, text);
  EXPECT_EQ(backend_.message_box_calls[0].flags, 0u);

  backend_.message_box_result = 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("question", "go on?", 0x24), 7);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend_.message_box_calls[1].flags, 0x24u);

  // No box possible: the line alone, and 0.
  backend_.starts = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("error", "can't load image!"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: can't load image!\n");
  EXPECT_EQ(backend_.message_box_calls.size(), 2u);
}

}  // namespace
}  // namespace wt

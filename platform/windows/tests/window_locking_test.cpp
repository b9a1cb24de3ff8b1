// Window locking on the system's own windows: while a dialog is up, the
// visible, enabled windows of the calling thread are disabled, and enabled
// again afterwards; other windows are left alone.
#include "platform/window_locking.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/dialogs.h"
#include "platform/tests/fake_dialog_backend.h"

namespace wt {
namespace {

TEST(SystemWindowLockingTest, ADialogDisablesOnlyVisibleEnabledWindowsOfItsThread) {
  const ScopedWindow plain({.title = "plain"});
  const ScopedWindow hidden({.title = "hidden", .visible = false});
  const ScopedWindow disabled({.title = "disabled", .enabled = false});
  ASSERT_NE(*plain, kNoWindow);

  // A window of another thread of this process.
  std::promise<WindowHandle> made;
  std::promise<void> checked;
  std::thread other([&] {
    const ScopedWindow theirs({.title = "theirs"});
    made.set_value(*theirs);
    checked.get_future().wait();
  });
  const WindowHandle theirs = made.get_future().get();

  FakeDialogBackend backend;
  const ScopedDialogBackend scoped(&backend);
  int shown = 0;
  backend.while_shown = [&] {
    ++shown;
    const WindowHandle foreground = ForegroundWindow();
    EXPECT_EQ(IsWindowEnabled(*plain), *plain == foreground);
    EXPECT_TRUE(IsWindowEnabled(*hidden));
    EXPECT_FALSE(IsWindowEnabled(*disabled));
    EXPECT_TRUE(IsWindowEnabled(theirs));
    for (const LockedWindow& locked : LockedWindowList()) {
      EXPECT_EQ(locked.thread_id, CurrentThreadId());
      EXPECT_NE(locked.window, *hidden);
      EXPECT_NE(locked.window, *disabled);
      EXPECT_NE(locked.window, theirs);
    }
  };
  backend.cancel = true;
  AskOpenFileName("choooose", "", "", 0);
  EXPECT_EQ(shown, 1);

  EXPECT_TRUE(IsWindowEnabled(*plain));
  EXPECT_TRUE(IsWindowEnabled(*hidden));
  EXPECT_FALSE(IsWindowEnabled(*disabled));  // disabled before, disabled after
  EXPECT_TRUE(IsWindowEnabled(theirs));
  EXPECT_EQ(LockedCount(), 0u);
  checked.set_value();
  other.join();
}

TEST(SystemWindowLockingTest, TheOwnerIsAForegroundWindowOfThisProcessOrNone) {
  const WindowHandle owner = ProcessForegroundWindow();
  if (owner != kNoWindow) {
    uint32_t process_id = 0;
    WindowThreadProcessId(owner, &process_id);
    EXPECT_EQ(process_id, CurrentProcessId());
  }
  const ScopedWindow ours({.title = "ours"});
  uint32_t process_id = 0;
  EXPECT_EQ(WindowThreadProcessId(*ours, &process_id), CurrentThreadId());
  EXPECT_EQ(process_id, CurrentProcessId());
}

}  // namespace
}  // namespace wt

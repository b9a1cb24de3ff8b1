// The locking of the calling thread's other windows, run on windows the
// tests register, and the foreground window that owns a dialog.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/dialogs.h"
#include "platform/tests/fake_dialog_backend.h"
#include "platform/window_locking.h"

namespace wt {
namespace {

// Registered in this order, with other_thread on top, the walk meets other_thread, foreground,
// disabled and hidden and skips each, then locks second and then plain: two records, plain the
// last.
TEST(WindowLockingTest, ADialogDisablesOnlyVisibleEnabledOtherWindowsOfItsThread) {
  const ScopedWindow plain({.title = "plain"});
  const ScopedWindow second({.title = "second"});
  const ScopedWindow hidden({.title = "hidden", .visible = false});
  const ScopedWindow disabled({.title = "disabled", .enabled = false});
  const ScopedWindow foreground({.title = "foreground"});
  const ScopedWindow other_thread({.title = "other thread", .thread_id = CurrentThreadId() + 1});
  SetForegroundWindow(*foreground);

  FakeDialogBackend backend;
  const ScopedDialogBackend scoped(&backend);
  int shown = 0;
  // Called by the fake backend while a dialog is up, once for the open dialog and once for the
  // message box.
  backend.while_shown = [&] {
    ++shown;
    EXPECT_FALSE(IsWindowEnabled(*plain));
    EXPECT_FALSE(IsWindowEnabled(*second));
    EXPECT_TRUE(IsWindowEnabled(*hidden));
    EXPECT_FALSE(IsWindowEnabled(*disabled));
    EXPECT_TRUE(IsWindowEnabled(*foreground));
    EXPECT_TRUE(IsWindowEnabled(*other_thread));
    // Newest first: the walk goes from the topmost window down.
    ASSERT_EQ(LockedCount(), 2u);
    EXPECT_EQ(LockedWindowList().back().window, *plain);
    EXPECT_EQ(LockedWindowList().back().thread_id, CurrentThreadId());
  };
  backend.cancel = true;
  // Both dialogs lock the other windows while shown and unlock them afterwards.
  AskOpenFileName("choooose", "", "", 0);
  // Capture keeps whatever the message box writes to stderr out of the test's output.
  testing::internal::CaptureStderr();
  ShowMessageBox("error", "x");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, 2);

  EXPECT_TRUE(IsWindowEnabled(*plain));
  EXPECT_TRUE(IsWindowEnabled(*second));
  EXPECT_TRUE(IsWindowEnabled(*hidden));
  // A window disabled before the lock is never recorded, so unlocking leaves it disabled.
  EXPECT_FALSE(IsWindowEnabled(*disabled));  // disabled before, disabled after
  EXPECT_TRUE(IsWindowEnabled(*foreground));
  EXPECT_EQ(LockedCount(), 0u);
}

// The promises order the steps so the two threads take turns with the shared list: the worker
// locks, the main thread checks and locks its own window, unlocks it, and only then lets the
// worker unlock.
TEST(WindowLockingTest, EachThreadEnablesOnlyWhatItDisabled) {
  const ScopedWindow mine({.title = "mine"});
  std::promise<WindowHandle> worker_locked;
  std::promise<void> main_unlocked;
  std::promise<void> worker_done;
  std::thread worker([&] {
    const ScopedWindow theirs({.title = "theirs"});
    LockOtherWindows(true);
    worker_locked.set_value(*theirs);
    main_unlocked.get_future().wait();
    LockOtherWindows(false);
    EXPECT_TRUE(IsWindowEnabled(*theirs));
    worker_done.set_value();
  });
  const WindowHandle theirs = worker_locked.get_future().get();
  // The worker locks only windows of its own thread, so the main thread's window stays enabled.
  EXPECT_TRUE(IsWindowEnabled(*mine));  // another thread's lock leaves it
  EXPECT_FALSE(IsWindowEnabled(theirs));
  LockOtherWindows(true);
  EXPECT_FALSE(IsWindowEnabled(*mine));
  // One record for each thread: the main thread's lock skips the worker's window, which is of
  // another thread.
  EXPECT_EQ(LockedCount(), 2u);
  LockOtherWindows(false);
  EXPECT_TRUE(IsWindowEnabled(*mine));
  EXPECT_FALSE(IsWindowEnabled(theirs));  // the worker's record stays
  // Unlocking removes only the calling thread's records; the worker's window stays disabled until
  // the worker unlocks.
  EXPECT_EQ(LockedCount(), 1u);
  main_unlocked.set_value();
  worker_done.get_future().wait();
  worker.join();
  EXPECT_EQ(LockedCount(), 0u);
}

// A foreground window of another thread in this process counts; one of another process yields
// kNoWindow.
TEST(WindowLockingTest, ProcessForegroundWindowIsOnlyOneOfThisProcess) {
  SetForegroundWindow(kNoWindow);
  EXPECT_EQ(ProcessForegroundWindow(), kNoWindow);
  const ScopedWindow ours({.title = "ours", .thread_id = CurrentThreadId() + 1});
  const ScopedWindow theirs({.title = "theirs", .process_id = CurrentProcessId() + 1});
  SetForegroundWindow(*ours);
  EXPECT_EQ(ProcessForegroundWindow(), *ours);
  SetForegroundWindow(*theirs);
  EXPECT_EQ(ProcessForegroundWindow(), kNoWindow);
  UnregisterWindow(*theirs);
  // Unregistering the foreground window leaves no foreground.
  EXPECT_EQ(ForegroundWindow(), kNoWindow);
}

}  // namespace
}  // namespace wt

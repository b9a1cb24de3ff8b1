// Window locking on the system's own windows: while a dialog is up, the
// visible, enabled windows of the calling thread are disabled, and enabled
// again afterwards; other windows are left alone.
#include "platform/windows/thread_window_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace wt {
namespace {

constexpr wchar_t kWindowClass[] = L"whitetrim test window";

// A real top-level window of the calling thread for the scope's length.
class ScopedWindow {
 public:
  explicit ScopedWindow(bool visible = true, bool enabled = true) {
    static const bool registered = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = DefWindowProcW;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = kWindowClass;
      return RegisterClassExW(&window_class) != 0;
    }();
    if (!registered) return;
    window_ = CreateWindowExW(0, kWindowClass, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return;
    if (!enabled) EnableWindow(window_, FALSE);
    if (visible) ShowWindow(window_, SW_SHOWNOACTIVATE);
  }
  ~ScopedWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  HWND operator*() const { return window_; }

 private:
  HWND window_ = nullptr;
};

bool Holds(const std::vector<HWND>& windows, HWND window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

TEST(SystemWindowLockingTest, ALockDisablesOnlyVisibleEnabledWindowsOfItsThread) {
  // Two, so that one at least is not the foreground window.
  const ScopedWindow plain;
  const ScopedWindow second;
  const ScopedWindow hidden(/*visible=*/false);
  const ScopedWindow disabled(/*visible=*/true, /*enabled=*/false);
  ASSERT_NE(*plain, nullptr);
  ASSERT_NE(*second, nullptr);

  // A window of another thread of this process.
  std::promise<HWND> made;
  std::promise<void> checked;
  std::thread other([&] {
    const ScopedWindow theirs;
    made.set_value(*theirs);
    checked.get_future().wait();
  });
  const HWND theirs = made.get_future().get();

  {
    const ThreadWindowLock lock;
    const HWND foreground = GetForegroundWindow();
    for (const HWND window : {*plain, *second}) {
      EXPECT_EQ(IsWindowEnabled(window) != FALSE, window == foreground);
      EXPECT_EQ(Holds(lock.Disabled(), window), window != foreground);
    }
    EXPECT_TRUE(IsWindowEnabled(*hidden));
    EXPECT_FALSE(IsWindowEnabled(*disabled));
    EXPECT_TRUE(IsWindowEnabled(theirs));
    EXPECT_FALSE(Holds(lock.Disabled(), *hidden));
    EXPECT_FALSE(Holds(lock.Disabled(), *disabled));
    EXPECT_FALSE(Holds(lock.Disabled(), theirs));
  }

  EXPECT_TRUE(IsWindowEnabled(*plain));
  EXPECT_TRUE(IsWindowEnabled(*second));
  EXPECT_TRUE(IsWindowEnabled(*hidden));
  EXPECT_FALSE(IsWindowEnabled(*disabled));  // disabled before, disabled after
  EXPECT_TRUE(IsWindowEnabled(theirs));
  checked.set_value();
  other.join();
}

TEST(SystemWindowLockingTest, TheOwnerIsAForegroundWindowOfThisProcessOrNone) {
  const HWND owner = ProcessForegroundWindow();
  if (owner != nullptr) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(owner, &process_id);
    EXPECT_EQ(process_id, GetCurrentProcessId());
  }
  const ScopedWindow ours;
  if (SetForegroundWindow(*ours) && GetForegroundWindow() == *ours) {
    EXPECT_EQ(ProcessForegroundWindow(), *ours);
  }
}

}  // namespace
}  // namespace wt

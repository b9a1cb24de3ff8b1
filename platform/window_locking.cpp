/*
 * Disables the calling thread's other windows while a dialog is up and enables them again
 * afterwards. Each disabled window is recorded with its thread in one static list, so each thread
 * unlocks only what it locked itself. The list has no lock of its own.
 */
#include "platform/window_locking.h"

namespace wt {

std::vector<LockedWindow>& LockedWindowList() {
  static std::vector<LockedWindow> list;
  return list;
}

void LockOtherWindows(bool lock) {
  const uint32_t thread_id = CurrentThreadId();
  std::vector<LockedWindow>& list = LockedWindowList();
  if (lock) {
    EnumerateWindows([&](WindowHandle window) {
      if (WindowThreadProcessId(window, nullptr) == thread_id && IsWindowVisible(window) &&
          IsWindowEnabled(window) && window != ForegroundWindow()) {
        list.push_back({thread_id, window});
        EnableWindow(window, false);
      }
      return true;
    });
    return;
  }
  // Newest first, as they were disabled in the other order.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // Only windows this thread disabled are enabled again, so a window that was already disabled
    // stays so.
    if (it->thread_id == thread_id) EnableWindow(it->window, true);
  }
  std::erase_if(list, [thread_id](const LockedWindow& w) { return w.thread_id == thread_id; });
}

WindowHandle ProcessForegroundWindow() {
  const WindowHandle window = ForegroundWindow();
  if (window == kNoWindow) return kNoWindow;
  uint32_t process_id = 0;
  WindowThreadProcessId(window, &process_id);
  // The window's process id is 0 if it was unregistered in between, which also yields kNoWindow.
  return process_id == CurrentProcessId() ? window : kNoWindow;
}

}  // namespace wt

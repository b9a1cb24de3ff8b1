/*
 * Disables the calling thread's visible, enabled windows other than the foreground one for a
 * ThreadWindowLock's lifetime. The constructor walks them with EnumThreadWindows, handing
 * DisableWindow a LockWalk through the LPARAM, and the destructor enables the recorded windows
 * again.
 */
#include "platform/windows/thread_window_lock.h"

namespace wt {
namespace {

struct LockWalk {
  HWND foreground;
  std::vector<HWND>* disabled;
};

BOOL CALLBACK DisableWindow(HWND window, LPARAM walk_address) {
  const LockWalk& walk = *reinterpret_cast<const LockWalk*>(walk_address);
  if (window != walk.foreground && IsWindowVisible(window) && IsWindowEnabled(window)) {
    walk.disabled->push_back(window);
    EnableWindow(window, FALSE);
  }
  return TRUE;
}

}  // namespace

ThreadWindowLock::ThreadWindowLock() {
  LockWalk walk{GetForegroundWindow(), &disabled_};
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&walk));
}

ThreadWindowLock::~ThreadWindowLock() {
  // Windows that were already disabled or hidden were never recorded, so they keep their state.
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) EnableWindow(*it, TRUE);
}

HWND ProcessForegroundWindow() {
  const HWND window = GetForegroundWindow();
  if (window == nullptr) return nullptr;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  return process_id == GetCurrentProcessId() ? window : nullptr;
}

}  // namespace wt

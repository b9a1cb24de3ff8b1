// While one of the program's dialogs is up, the user can use none of the
// calling thread's other windows. The system disables a dialog's owner
// only; the lock takes care of the rest.
#pragma once

#include <windows.h>

#include <vector>

namespace wt {

// For its length, disables every visible, enabled top-level window of the
// calling thread other than the foreground window (a dialog's owner); when
// it goes, enables again the windows it disabled, the last one first. A
// window that was disabled before stays so.
class ThreadWindowLock {
 public:
  ThreadWindowLock();
  ~ThreadWindowLock();
  ThreadWindowLock(const ThreadWindowLock&) = delete;
  ThreadWindowLock& operator=(const ThreadWindowLock&) = delete;

  // The windows it disabled, in that order.
  const std::vector<HWND>& Disabled() const { return disabled_; }

 private:
  std::vector<HWND> disabled_;
};

// The foreground window when it belongs to this process, else null: the
// owner of a dialog.
HWND ProcessForegroundWindow();

}  // namespace wt

// Disabling the calling thread's other windows while a dialog is up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_registry.h"

namespace wt {

// One window disabled by LockOtherWindows, and the thread that disabled it.
struct LockedWindow {
  uint32_t thread_id = 0;
  WindowHandle window = kNoWindow;
};

// The windows LockOtherWindows has disabled, newest last. It is empty
// outside a dialog. Not guarded: the program shows its dialogs from one
// thread only.
std::vector<LockedWindow>& LockedWindowList();

// With true, disables every visible, enabled window of the calling thread
// other than the foreground window and records it; with false, enables
// again the windows this thread recorded and drops their records.
void LockOtherWindows(bool lock);

// The foreground window when it belongs to this process, else kNoWindow:
// the owner of a dialog.
WindowHandle ProcessForegroundWindow();

}  // namespace wt

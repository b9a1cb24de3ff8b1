#include "platform/window_locking.h"

namespace wt {

RecordList<LockedWindow>& LockedWindowList() {
  static RecordList<LockedWindow> list;
  return list;
}

void LockOtherWindows(bool lock) {
  const uint32_t thread_id = CurrentThreadId();
  RecordList<LockedWindow>& list = LockedWindowList();
  if (lock) {
    EnumerateWindows([&](WindowHandle window) {
      if (WindowThreadProcessId(window, nullptr) == thread_id && IsWindowVisible(window) &&
          IsWindowEnabled(window) && window != ForegroundWindow()) {
        // Without a record the window could not be enabled again: leave it.
        if (LockedWindow* record = list.PushListRecord()) {
          record->thread_id = thread_id;
          record->window = window;
          EnableWindow(window, false);
        }
      }
      return true;
    });
    return;
  }
  auto* node = list.Head();
  while (node != nullptr) {
    auto* next = node->next;
    if (node->record.thread_id == thread_id) {
      EnableWindow(node->record.window, true);
      list.UnlinkListRecord(&node->record);
    }
    node = next;
  }
}

WindowHandle ProcessForegroundWindow() {
  const WindowHandle window = ForegroundWindow();
  if (window == kNoWindow) return kNoWindow;
  uint32_t process_id = 0;
  WindowThreadProcessId(window, &process_id);
  return process_id == CurrentProcessId() ? window : kNoWindow;
}

}  // namespace wt

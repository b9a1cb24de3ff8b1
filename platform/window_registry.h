// The process's own registry of top-level windows.
//
// The program has no windows of its own; the registry holds the dialogs it
// shows while they are up (see DialogWindowScope) and any window a test
// registers. It answers what window locking asks of top-level windows: the
// walk over them, each one's thread and process, whether it is visible and
// enabled, and which one is in the foreground.
//
// Every call is guarded by one mutex; EnumerateWindows calls back without
// holding it, so a callback may use the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wt {

enum class WindowHandle : uint32_t {};
inline constexpr WindowHandle kNoWindow{0};

// The calling thread's and process's ids, as windows record them.
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

struct WindowDescription {
  std::string title;
  uint32_t thread_id = CurrentThreadId();
  uint32_t process_id = CurrentProcessId();
  bool visible = true;
  bool enabled = true;
};

// Adds a window on top of all others; never kNoWindow.
WindowHandle RegisterWindow(const WindowDescription& window);
// Removes the window; when it was the foreground window, none is.
void UnregisterWindow(WindowHandle window);

// Calls `visit` for each window, topmost first, until it returns false. The
// walk covers the windows registered when it started; one removed meanwhile
// is skipped.
void EnumerateWindows(const std::function<bool(WindowHandle)>& visit);

// The window's thread id (0 for an unknown window); its process id goes to
// `process_id` when that is not null.
uint32_t WindowThreadProcessId(WindowHandle window, uint32_t* process_id);
bool IsWindowVisible(WindowHandle window);
bool IsWindowEnabled(WindowHandle window);
// Enables or disables the window; true when it was disabled before.
bool EnableWindow(WindowHandle window, bool enable);

WindowHandle ForegroundWindow();
// Makes a registered window (or none) the foreground window.
void SetForegroundWindow(WindowHandle window);

// A dialog of ours while it is up: a visible, enabled window of the calling
// thread, in the foreground. The window that was in the foreground before
// gets it back when the dialog goes, if it is still there.
class DialogWindowScope {
 public:
  explicit DialogWindowScope(const char* title);
  ~DialogWindowScope();
  DialogWindowScope(const DialogWindowScope&) = delete;
  DialogWindowScope& operator=(const DialogWindowScope&) = delete;

 private:
  WindowHandle window_;
  WindowHandle previous_foreground_;
};

}  // namespace wt

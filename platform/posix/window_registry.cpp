/*
 * A process-local window registry for POSIX: it keeps one list of registered windows, their order
 * from bottom to top, the foreground window and a handle counter, all in one static Registry under
 * one mutex. The query and enable functions look a handle up and answer 0 or false for one that is
 * not registered, so a window removed meanwhile reads as gone. DialogWindowScope registers a
 * window for a dialog, makes it the foreground and, when it ends, hands the foreground back to
 * whatever held it before.
 */
#include "platform/window_registry.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace wt {
namespace {

// The description is kept by value; only EnableWindow changes it after registration.
struct RegisteredWindow {
  WindowHandle handle;
  WindowDescription description;
};

// Every field is read and written only with mutex held.
struct Registry {
  std::mutex mutex;
  std::vector<RegisteredWindow> windows;  // bottom first, topmost last
  // Reset to kNoWindow when the foreground window is unregistered, or when an unregistered handle
  // is set.
  WindowHandle foreground = kNoWindow;
  // The last handle handed out; it wraps from UINT32_MAX back to 0.
  uint32_t last_handle = 0;
};

// A function-local static, built on first use; C++ makes that first construction safe across
// threads.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The window's entry, or null; the registry's mutex must be held.
RegisteredWindow* Find(Registry& registry, WindowHandle window) {
  for (RegisteredWindow& entry : registry.windows) {
    if (entry.handle == window) return &entry;
  }
  return nullptr;
}

}  // namespace

// gettid is the kernel's id of the calling thread, the value the window descriptions carry as
// thread_id.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }
uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

WindowHandle RegisterWindow(const WindowDescription& window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Handles are not reused while the registry can still hold the old one.
  do {
    // 0 is never handed out, and after a wrap a value still in the list is skipped: with handle 1
    // still registered, the next new handle after the wrap is 2.
    ++registry.last_handle;
  } while (registry.last_handle == 0 ||
           Find(registry, WindowHandle{registry.last_handle}) != nullptr);
  const WindowHandle handle{registry.last_handle};
  // A new window goes on top, at the end of the vector.
  registry.windows.push_back({handle, window});
  return handle;
}

// An unknown handle erases nothing; the foreground is cleared only when it was this window.
void UnregisterWindow(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.windows,
                [window](const RegisteredWindow& entry) { return entry.handle == window; });
  if (registry.foreground == window) registry.foreground = kNoWindow;
}

// The handles are copied under the lock and visited without it, because visit may call the
// functions below, which take the same non-recursive mutex and would deadlock. The walk goes from
// the topmost window down, and a false return from visit ends it.
void EnumerateWindows(const std::function<bool(WindowHandle)>& visit) {
  std::vector<WindowHandle> snapshot;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.windows.rbegin(); it != registry.windows.rend(); ++it) {
      snapshot.push_back(it->handle);
    }
  }
  for (WindowHandle window : snapshot) {
    // 0 is the answer for a handle with no entry: a window unregistered since the snapshot is not
    // passed to visit.
    if (WindowThreadProcessId(window, nullptr) == 0) continue;  // gone meanwhile
    if (!visit(window)) return;
  }
}

uint32_t WindowThreadProcessId(WindowHandle window, uint32_t* process_id) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const RegisteredWindow* entry = Find(registry, window);
  // process_id is optional; when given it gets 0 for an unknown handle.
  if (process_id != nullptr) *process_id = entry != nullptr ? entry->description.process_id : 0;
  return entry != nullptr ? entry->description.thread_id : 0;
}

bool IsWindowVisible(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const RegisteredWindow* entry = Find(registry, window);
  return entry != nullptr && entry->description.visible;
}

bool IsWindowEnabled(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const RegisteredWindow* entry = Find(registry, window);
  return entry != nullptr && entry->description.enabled;
}

// The result is the state before the call, not after: disabling an enabled window returns false,
// re-enabling it returns true; an unknown handle returns false and changes nothing.
bool EnableWindow(WindowHandle window, bool enable) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  RegisteredWindow* entry = Find(registry, window);
  if (entry == nullptr) return false;
  const bool was_disabled = !entry->description.enabled;
  entry->description.enabled = enable;
  return was_disabled;
}

WindowHandle ForegroundWindow() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.foreground;
}

void SetForegroundWindow(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Only a registered window can become the foreground; any other handle leaves none.
  registry.foreground = Find(registry, window) != nullptr ? window : kNoWindow;
}

// A null title becomes an empty one; the window then takes the foreground, and the window it
// displaces is kept in previous_foreground_.
DialogWindowScope::DialogWindowScope(const char* title)
    : window_(RegisterWindow({.title = title != nullptr ? title : ""})),
      previous_foreground_(ForegroundWindow()) {
  SetForegroundWindow(window_);
}

DialogWindowScope::~DialogWindowScope() {
  // The foreground is handed back only if the dialog still holds it, so a window that took it
  // meanwhile keeps it.
  const bool was_foreground = ForegroundWindow() == window_;
  UnregisterWindow(window_);
  if (was_foreground) SetForegroundWindow(previous_foreground_);
}

}  // namespace wt

// The top-level windows are the system's own: every query goes to it.
// RegisterWindow makes a real window of the calling thread (tests use it);
// the thread and process ids of its description are the caller's anyway.
#include "platform/window_registry.h"

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/window_handles.h"

namespace wt {
namespace {

constexpr wchar_t kWindowClass[] = L"whitetrim window";

// The static's initialiser runs once per process, and a failure is kept too, so every later
// RegisterWindow returns kNoWindow without retrying.
bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

// visit holds the address of the caller's std::function, alive while EnumWindows runs; returning
// FALSE stops the enumeration early.
BOOL CALLBACK VisitWindow(HWND window, LPARAM visit) {
  const auto& callback = *reinterpret_cast<const std::function<bool(WindowHandle)>*>(visit);
  return callback(WindowHandleOf(window)) ? TRUE : FALSE;
}

}  // namespace

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

WindowHandle RegisterWindow(const WindowDescription& description) {
  if (!RegisterWindowClass()) return kNoWindow;
  // A 160 by 120 window at the origin, with no owner or menu, and the title converted from UTF-8.
  const HWND window = CreateWindowExW(0, kWindowClass, WideOf(description.title).c_str(),
                                      WS_OVERLAPPEDWINDOW, 0, 0, 160, 120, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return kNoWindow;
  if (!description.enabled) ::EnableWindow(window, FALSE);
  // SW_SHOWNOACTIVATE shows the window without activating it, so the foreground window stays as it
  // was.
  if (description.visible) ShowWindow(window, SW_SHOWNOACTIVATE);
  return WindowHandleOf(window);
}

void UnregisterWindow(WindowHandle window) { DestroyWindow(HwndOf(window)); }

void EnumerateWindows(const std::function<bool(WindowHandle)>& visit) {
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&visit));
}

uint32_t WindowThreadProcessId(WindowHandle window, uint32_t* process_id) {
  DWORD process = 0;
  // On an invalid handle the system gives thread 0, and the process id stays 0.
  const DWORD thread = GetWindowThreadProcessId(HwndOf(window), &process);
  if (process_id != nullptr) *process_id = process;
  return thread;
}

bool IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(HwndOf(window)); }
bool IsWindowEnabled(WindowHandle window) { return ::IsWindowEnabled(HwndOf(window)); }

// ::EnableWindow returns nonzero when the window was disabled before the call, so the result
// reports its former state, not success.
bool EnableWindow(WindowHandle window, bool enable) {
  return ::EnableWindow(HwndOf(window), enable ? TRUE : FALSE);
}

// With no foreground window the null handle becomes the value 0.
WindowHandle ForegroundWindow() { return WindowHandleOf(GetForegroundWindow()); }

void SetForegroundWindow(WindowHandle window) { ::SetForegroundWindow(HwndOf(window)); }

// The system's dialogs are windows of their own, which the system lists.
DialogWindowScope::DialogWindowScope(const char*)
    : window_(kNoWindow), previous_foreground_(kNoWindow) {}
// The constructor changes no window, so there is nothing to undo.
DialogWindowScope::~DialogWindowScope() = default;

}  // namespace wt

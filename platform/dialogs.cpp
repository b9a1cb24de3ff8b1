#include "platform/dialogs.h"

#include <cstdio>

#include "platform/dialog_backend.h"
#include "platform/window_locking.h"

namespace wt {
namespace {

DialogBackend* g_backend = nullptr;  // null: the system's

}  // namespace

DialogBackend& CurrentDialogBackend() {
  return g_backend != nullptr ? *g_backend : SystemDialogBackend();
}

DialogBackend* SetDialogBackend(DialogBackend* backend) {
  DialogBackend* previous = g_backend;
  g_backend = backend;
  return previous;
}

bool DialogsAvailable() { return CurrentDialogBackend().Start(); }

int ShowMessageBox(const char* title, const char* text, uint32_t flags) {
  // The line comes first, so it is there even when the box never closes.
  std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", text != nullptr ? text : "");
  std::fflush(stderr);
  return ShowMessageWindow(title, text, flags);
}

int ShowMessageWindow(const char* title, const char* text, uint32_t flags) {
  LockOtherWindows(true);
  const WindowHandle owner = ProcessForegroundWindow();
  int result = 0;
  DialogBackend& backend = CurrentDialogBackend();
  if (backend.Start()) {
    DialogWindowScope box(title);
    result = backend.MessageBox(owner, text, title, flags);
  }
  LockOtherWindows(false);
  return result;
}

int ShowMessageBox(const char* title, const char* text) { return ShowMessageBox(title, text, 0); }

}  // namespace wt

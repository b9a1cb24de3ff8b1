/*
 * Sends each dialog call to the backend in use, which is the one set by SetDialogBackend, or the
 * system's while g_backend is null. Every call asks Start first, and no dialog is shown when it
 * answers false.
 */
#include "platform/dialogs.h"

#include "platform/dialog_backend.h"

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

std::string AskOpenFileName(const std::string& title, const std::vector<FileFilter>& filters,
                            size_t preselected) {
  DialogBackend& backend = CurrentDialogBackend();
  if (!backend.Start()) return {};
  // A preselected index past the filters falls back to 0, so the backend never gets one out of
  // range.
  return backend.OpenFile(title, filters, preselected < filters.size() ? preselected : 0);
}

bool ShowMessageBox(const std::string& title, const std::string& text) {
  DialogBackend& backend = CurrentDialogBackend();
  return backend.Start() && backend.MessageBox(title, text);
}

}  // namespace wt

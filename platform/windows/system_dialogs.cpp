// The dialogs of Windows itself: the common open-file dialog and the message
// box, called with UTF-16 texts.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

// windows.h names MessageBoxW MessageBox; the backend's operation keeps its
// own name.
#undef MessageBox

#include "platform/dialog_backend.h"
#include "platform/windows/dialog_texts.h"
#include "platform/windows/thread_window_lock.h"
#include "platform/windows/wide_text.h"

namespace wt {

std::wstring WideFilterOf(const std::vector<FileFilter>& filters) {
  std::wstring wide;
  for (const FileFilter& filter : filters) {
    wide += WideOf(filter.description);
    wide += L'\0';
    for (size_t i = 0; i < filter.patterns.size(); ++i) {
      if (i > 0) wide += L';';
      wide += WideOf(filter.patterns[i]);
    }
    wide += L'\0';
  }
  wide += L'\0';
  return wide;
}

namespace {

// The longest path the system's calls take, in UTF-16 units with the
// terminating zero.
constexpr size_t kLongestPath = 32768;

// True when the process can make windows at all: not so on a desktop that
// shows none (a service's), nor under Wine without a display.
bool CanMakeWindows() {
  const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

class SystemBackend final : public DialogBackend {
 public:
  bool Start() override {
    if (!tried_) {
      tried_ = true;
      started_ = CanMakeWindows();
    }
    return started_;
  }

  std::string OpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                       size_t preselected) override {
    const std::wstring filter = WideFilterOf(filters);
    const std::wstring wide_title = WideOf(title);
    std::vector<wchar_t> file(kLongestPath, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = ProcessForegroundWindow();
    dialog.lpstrFilter = filters.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(preselected) + 1;  // counted from 1
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // The same empty folder each time: the dialog opens where the user last
    // chose a file.
    dialog.lpstrInitialDir = L"";
    dialog.lpstrTitle = wide_title.c_str();
    // A name typed for a file that does not exist is an answer too; its
    // folder must exist.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    const ThreadWindowLock lock;
    if (!GetOpenFileNameW(&dialog)) return {};
    return Utf8Of(file.data());
  }

  bool MessageBox(const std::string& title, const std::string& text) override {
    const HWND owner = ProcessForegroundWindow();
    const ThreadWindowLock lock;
    return MessageBoxW(owner, WideOf(text).c_str(), WideOf(title).c_str(), MB_OK) != 0;
  }

 private:
  bool tried_ = false;
  bool started_ = false;
};

}  // namespace

DialogBackend& SystemDialogBackend() {
  static SystemBackend backend;
  return backend;
}

}  // namespace wt

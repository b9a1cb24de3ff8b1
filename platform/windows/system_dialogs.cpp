// The dialogs of Windows itself: the common open-file dialog and the message
// box, called with UTF-16 texts.
#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

// windows.h names MessageBoxW MessageBox; the backend's operation keeps its
// own name.
#undef MessageBox

#include "platform/dialog_backend.h"
#include "platform/windows/dialog_texts.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_handles.h"

namespace wt {

std::wstring WideFilterOf(const char* filter) {
  std::wstring wide;
  if (filter != nullptr) {
    for (const char* part = filter; *part != '\0'; part += std::strlen(part) + 1) {
      wide += WideOf(part);
      wide += L'\0';
    }
  }
  wide += L'\0';
  return wide;
}

namespace {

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

  bool OpenFile(OpenFileRecord* record) override {
    if (record->file == nullptr || record->max_file == 0) return false;
    const std::wstring filter = WideFilterOf(record->filter);
    const std::wstring title = WideOf(record->title != nullptr ? record->title : "");
    std::wstring initial_dir;
    if (record->initial_dir != nullptr) initial_dir = WideOf(record->initial_dir);
    // A UTF-8 text never has fewer bytes than its UTF-16 form has units.
    std::vector<wchar_t> file(record->max_file, L'\0');
    const std::wstring initial_name = WideOf(record->file);
    if (initial_name.size() < file.size()) {
      std::copy(initial_name.begin(), initial_name.end(), file.begin());
    }

    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = HwndOf(WindowHandle{record->owner});
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = record->filter_index;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = record->initial_dir != nullptr ? initial_dir.c_str() : nullptr;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = record->flags;
    if (!GetOpenFileNameW(&dialog)) return false;

    // A path that does not fit the caller's buffer whole is no answer.
    const std::string chosen = Utf8Of(file.data());
    if (chosen.size() >= record->max_file) return false;
    std::memcpy(record->file, chosen.c_str(), chosen.size() + 1);
    return true;
  }

  int MessageBox(WindowHandle owner, const char* text, const char* title,
                 uint32_t flags) override {
    return MessageBoxW(HwndOf(owner), WideOf(text != nullptr ? text : "").c_str(),
                       WideOf(title != nullptr ? title : "").c_str(), flags);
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

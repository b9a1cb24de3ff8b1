#include "platform/file_names.h"

#include <windows.h>

#include <utility>

#include "platform/windows/wide_text.h"

namespace wt {

// Both "\" and "/" separate folders; a drive's colon ends the drive part
// ("C:scan.png" is scan.png in drive C's current folder).
size_t FileNameStartOf(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::optional<FileKey> FileKeyOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // No access asked: the key is read even where the file is locked; backup
  // semantics open folders too.
  const HANDLE file = CreateFileW(WideOf(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool read = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!read) return std::nullopt;
  return FileKey{information.dwVolumeSerialNumber,
                 (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::optional<EntryKey> EntryKeyOf(const std::string& path) {
  const size_t name_start = FileNameStartOf(path);
  std::string folder = path.substr(0, name_start);
  // "" and "C:" are current folders.
  if (folder.empty() || folder.back() == ':') folder += '.';
  const std::optional<FileKey> folder_key = FileKeyOf(folder);
  if (!folder_key) return std::nullopt;
  // Names match regardless of case, as the file system matches them.
  std::wstring name = WideOf(std::string_view(path).substr(name_start));
  if (!name.empty()) {
    std::wstring upper(name.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                      static_cast<int>(name.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr, 0) == static_cast<int>(upper.size())) {
      name = std::move(upper);
    }
  }
  return EntryKey{*folder_key, Utf8Of(name)};
}

}  // namespace wt

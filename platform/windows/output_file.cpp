#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/file_names.h"
#include "platform/output_file_system.h"
#include "platform/windows/wide_text.h"

namespace wt::output_file_system {

std::FILE* CreateTemporaryBeside(const std::string& path, const char*, OutputRole,
                                 std::string* temporary, std::string*) {
  const size_t name_start = FileNameStartOf(path);
  // The name is cut so that the temporary's stays within the system's
  // limit for any destination name that itself fits.
  std::wstring name = WideOf(std::string_view(path).substr(name_start));
  if (name.size() > 200) name.resize(200);
  const std::string prefix = path.substr(0, name_start) + "." + Utf8Of(name) + ".";
  static unsigned counter = 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08lx%04x.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned>((GetTickCount64() + ++counter) & 0xFFFF));
    *temporary = prefix + suffix;
    // CREATE_NEW never opens what is there already, a link included. Others
    // may read the file while it is written, but not write it.
    file = CreateFileW(WideOf(*temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
        error != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (stream == nullptr) {
    if (fd >= 0) _close(fd);  // closes the handle too
    RemoveTemporary(*temporary);
  }
  return stream;
}

namespace {

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Replaces the picture with the temporary through ReplaceFileW, which keeps
// the picture's identity: its ACL, owner, attributes, creation time and
// streams, where MoveFileExW would leave the new file with the rules its
// folder gives. The picture is moved aside under a backup name meanwhile,
// since without one a failure half way can leave it nowhere; a failure puts
// it back, so the picture is as it was whatever fails.
bool ReplacePicture(const std::string& temporary, const std::string& path) {
  const std::wstring replaced = WideOf(path);
  const std::wstring replacement = WideOf(temporary);
  // The temporary's name, "...tmp" made "...bak": as unlikely to be taken.
  const std::wstring backup = replacement.substr(0, replacement.size() - 3) + L"bak";
  const DWORD attributes = GetFileAttributesW(replaced.c_str());
  if (ReplaceFileW(replaced.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr,
                   nullptr)) {
    DeleteFileW(backup.c_str());
    // Not every implementation of the call carries the attributes over.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesW(replaced.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && now != INVALID_FILE_ATTRIBUTES &&
        (now & kKept) != (attributes & kKept)) {
      SetFileAttributesW(replaced.c_str(), (now & ~kKept) | (attributes & kKept));
    }
    return true;
  }
  const DWORD error = GetLastError();
  if (Exists(replaced)) return false;
  if (Exists(backup)) {
    // Moved aside and left there: put back.
    MoveFileExW(backup.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
  }
  // The picture went away meanwhile: nothing of it to keep.
  return error == ERROR_FILE_NOT_FOUND &&
         MoveFileExW(replacement.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH);
}

}  // namespace

bool CommitTemporary(std::FILE* stream, const std::string& temporary, const std::string& path,
                     OutputRole role) {
  bool ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
  ok = (std::fclose(stream) == 0) && ok;
  if (ok) {
    ok = role == OutputRole::kReplacement
             ? ReplacePicture(temporary, path)
             : MoveFileExW(WideOf(temporary).c_str(), WideOf(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) RemoveTemporary(temporary);
  return ok;
}

void RemoveTemporary(const std::string& temporary) { DeleteFileW(WideOf(temporary).c_str()); }

}  // namespace wt::output_file_system

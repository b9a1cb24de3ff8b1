#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/file_names.h"
#include "platform/output_file_system.h"
#include "platform/windows/wide_text.h"

namespace wt::output_file_system {

std::FILE* CreateTemporaryBeside(const std::string& path, const char*, std::string* temporary,
                                 bool*) {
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

bool SyncToDisk(std::FILE* stream) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

bool MoveOverDestination(const std::string& temporary, const std::string& path) {
  return MoveFileExW(WideOf(temporary).c_str(), WideOf(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void RemoveTemporary(const std::string& temporary) { DeleteFileW(WideOf(temporary).c_str()); }

}  // namespace wt::output_file_system

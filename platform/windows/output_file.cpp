#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/file_names.h"
#include "platform/windows/wide_text.h"

namespace wt {
namespace {

OutputFile* g_current = nullptr;

// A new, empty file beside `path` that nobody else can have opened, or
// INVALID_HANDLE_VALUE; its name goes to `temporary`.
HANDLE CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  const size_t name_start = FileNameStartOf(path);
  // The name is cut so that the temporary's stays within the system's
  // limit for any destination name that itself fits.
  std::wstring name = WideOf(std::string_view(path).substr(name_start));
  if (name.size() > 200) name.resize(200);
  const std::string prefix = path.substr(0, name_start) + "." + Utf8Of(name) + ".";
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08lx%04x.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned>((GetTickCount64() + ++counter) & 0xFFFF));
    *temporary = prefix + suffix;
    // CREATE_NEW never opens what is there already, a link included. Others
    // may read the file while it is written, but not write it.
    const HANDLE file = CreateFileW(WideOf(*temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temporary->clear();
  return INVALID_HANDLE_VALUE;
}

void DeleteTemporary(const std::string& temporary) {
  if (!temporary.empty()) DeleteFileW(WideOf(temporary).c_str());
}

}  // namespace

OutputFile* OutputFile::Current() { return g_current; }

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  failed_ = false;
  const HANDLE file = CreateTemporaryBeside(path, &temporary_);
  if (file == INVALID_HANDLE_VALUE) return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (stream_ == nullptr) {
    if (fd >= 0) _close(fd);
    DeleteTemporary(temporary_);
    temporary_.clear();
    return false;
  }
  g_current = this;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (stream_ == nullptr || failed_) return false;
  if (size != 0 && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
  return !failed_;
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  bool ok = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_) &&
            FlushFileBuffers(file);
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (ok) {
    ok = MoveFileExW(WideOf(temporary_).c_str(), WideOf(path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) DeleteTemporary(temporary_);
  temporary_.clear();
  if (g_current == this) g_current = nullptr;
  return ok;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  DeleteTemporary(temporary_);
  temporary_.clear();
  if (g_current == this) g_current = nullptr;
}

}  // namespace wt

#include "platform/picture_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/windows/wide_text.h"

namespace wt {
namespace {

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The regular file at `path` opened for reading, or INVALID_HANDLE_VALUE.
// Others may read it meanwhile but not write it. The size goes to `size`.
HANDLE OpenRegularFile(const char* path, uint64_t* size) {
  if (path == nullptr) return INVALID_HANDLE_VALUE;
  const HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileSizeEx(file, &length) || length.QuadPart < 0) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  *size = static_cast<uint64_t>(length.QuadPart);
  return file;
}

}  // namespace

PictureFile::~PictureFile() {
  if (handle_ != kClosed) CloseHandle(HandleOf(handle_));
}

bool PictureFile::Open(const char* path) {
  if (handle_ != kClosed) CloseHandle(HandleOf(handle_));
  handle_ = kClosed;
  size_ = 0;
  const HANDLE file = OpenRegularFile(path, &size_);
  if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(file);
  return handle_ != kClosed;
}

bool PictureFile::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  if (handle_ == kClosed || offset > size_ || length > size_ - offset) return false;
  while (length > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, DWORD{1} << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // 0 bytes means the file shrank under us: its bytes are not all there.
    if (!ReadFile(HandleOf(handle_), dest, chunk, &got, &at) || got == 0) return false;
    dest += got;
    offset += got;
    length -= got;
  }
  return true;
}

std::FILE* OpenPictureStream(const char* path) {
  uint64_t size = 0;
  const HANDLE file = OpenRegularFile(path, &size);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) _close(fd);  // closes the handle too
  return stream;
}

std::FILE* OpenMemoryStream(const uint8_t* data, size_t size) {
  // The runtime has no stream over memory: the bytes go to a temporary file
  // that the system deletes when the stream closes.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"wt", 0, name) == 0) {
    return nullptr;
  }
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  bool ok = true;
  while (ok && size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30));
    DWORD written = 0;
    ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
    data += chunk;
    size -= chunk;
  }
  const int fd = ok && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0
                     ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY)
                     : -1;
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace wt

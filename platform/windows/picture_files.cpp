/*
 * Opens a picture by UTF-8 path on Windows and reads it at given offsets. OpenRegularFile returns
 * a handle only for a regular disk file, with its size, and otherwise classifies why it failed.
 * PictureFile keeps that handle, size and failure kind, and ReadAt names its offset in every read,
 * so no seek precedes it.
 */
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
HANDLE OpenRegularFile(const char* path, uint64_t* size, OpenFailure* failure) {
  *failure = OpenFailure::kNoSuchFile;
  if (path == nullptr) return INVALID_HANDLE_VALUE;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so that it is named as one.
  const HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *failure = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? OpenFailure::kNoSuchFile
               : error == ERROR_ACCESS_DENIED ? OpenFailure::kPermissionDenied
                                              : OpenFailure::kOther;
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  // A device such as NUL fails the type check, and a folder, which opens only because of backup
  // semantics, is caught by its attribute. When GetFileInformationByHandle itself fails, info
  // stays zeroed, so the failure becomes kNotAFile.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileSizeEx(file, &length) || length.QuadPart < 0) {
    *failure = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OpenFailure::kFolder
                                                                       : OpenFailure::kNotAFile;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  *failure = OpenFailure::kNone;
  *size = static_cast<uint64_t>(length.QuadPart);
  return file;
}

}  // namespace

PictureFile::~PictureFile() {
  if (handle_ != kClosed) CloseHandle(HandleOf(handle_));
}

bool PictureFile::Open(const char* path) {
  // Opening again closes any earlier handle first; on failure the file is left closed, with size 0
  // and the new failure kind.
  if (handle_ != kClosed) CloseHandle(HandleOf(handle_));
  handle_ = kClosed;
  size_ = 0;
  const HANDLE file = OpenRegularFile(path, &size_, &failure_);
  if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(file);
  return handle_ != kClosed;
}

bool PictureFile::ReadAt(uint64_t offset, uint8_t* dest, size_t length) const {
  // Tested as length > size_ - offset after offset <= size_, so a huge length cannot overflow. For
  // example, size 4, offset 3, length 2 gives 2 > 1, which is refused.
  if (handle_ == kClosed || offset > size_ || length > size_ - offset) return false;
  while (length > 0) {
    // ReadFile takes a 32-bit count, so each call asks for at most 1 GiB, and a short read simply
    // loops again.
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

}  // namespace wt

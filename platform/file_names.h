// Path rules of the system the program runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wt {

// Where the file name begins in `path`: just after the last folder
// separator, or 0. On Linux only "/" separates; a backslash, a double quote
// and a bar are ordinary bytes of a name.
size_t FileNameStartOf(std::string_view path);

// A file or folder as the system knows it, however a path spells it: its
// device (volume) and its number there.
struct FileKey {
  uint64_t device = 0;
  uint64_t number = 0;
  bool operator==(const FileKey&) const = default;
};

// The file `path` leads to, links followed; none when nothing is there or
// it cannot be reached.
std::optional<FileKey> FileKeyOf(const std::string& path);

// The name a path writes to, whether or not a file is there yet: its
// folder's key and its last name, as the system compares names (byte for
// byte on Linux; regardless of case on Windows). Two paths with equal keys
// write the same file.
struct EntryKey {
  FileKey folder;
  std::string name;
  bool operator==(const EntryKey&) const = default;
};

// None when the folder cannot be reached.
std::optional<EntryKey> EntryKeyOf(const std::string& path);

}  // namespace wt

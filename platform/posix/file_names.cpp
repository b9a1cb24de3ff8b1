/*
 * Gives POSIX file identity. A file is keyed by device and inode after stat follows links, and a
 * directory entry by its folder's key plus its name.
 */
#include "platform/file_names.h"

#include <sys/stat.h>

namespace wt {

size_t FileNameStartOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::optional<FileKey> FileKeyOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileKey{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::optional<EntryKey> EntryKeyOf(const std::string& path) {
  const size_t name_start = FileNameStartOf(path);
  // A path without a slash lies in the working directory. Otherwise the folder keeps its trailing
  // slash: for "a/b.png" it is "a/", with the name "b.png".
  const std::string folder = name_start == 0 ? std::string(".") : path.substr(0, name_start);
  const std::optional<FileKey> folder_key = FileKeyOf(folder);
  if (!folder_key) return std::nullopt;
  return EntryKey{*folder_key, path.substr(name_start)};
}

}  // namespace wt

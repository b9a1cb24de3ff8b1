#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/output_file_system.h"
#include "platform/output_permissions.h"
#include "platform/process_signals.h"

namespace wt::output_file_system {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::FILE* CreateTemporaryBeside(const std::string& path, const char* permission_source,
                                 std::string* temporary, bool* failed) {
  // A short prefix keeps the name within NAME_MAX for any destination name
  // that itself fits.
  std::string name = NameOf(path);
  if (name.size() > 200) name.resize(200);
  std::string pattern = FolderOf(path) + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // Named for removal on interrupt from the moment it exists.
  const int fd = CreateTemporaryFile(buffer.data());
  if (fd < 0) return nullptr;
  temporary->assign(buffer.data());
  // The temporary is private; it gets the output's own bits before any byte
  // of the picture is in it.
  if (fchmod(fd, static_cast<mode_t>(OutputPermissionsFor(path.c_str(), permission_source))) != 0) *failed = true;
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    RemoveTemporary(*temporary);
  }
  return stream;
}

bool SyncToDisk(std::FILE* stream) { return fsync(fileno(stream)) == 0; }

bool MoveOverDestination(const std::string& temporary, const std::string& path) {
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return false;
  (void)SetInterruptCleanupPath(nullptr);
  return true;
}

void RemoveTemporary(const std::string& temporary) {
  unlink(temporary.c_str());
  (void)SetInterruptCleanupPath(nullptr);
}

}  // namespace wt::output_file_system

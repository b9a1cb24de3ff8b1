#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/output_permissions.h"
#include "platform/process_signals.h"

namespace wt {
namespace {

OutputFile* g_current = nullptr;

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

OutputFile* OutputFile::Current() { return g_current; }

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  failed_ = false;
  // A short prefix keeps the name within NAME_MAX for any destination name
  // that itself fits.
  std::string name = NameOf(path);
  if (name.size() > 200) name.resize(200);
  std::string pattern = FolderOf(path) + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // Named for removal on interrupt from the moment it exists.
  const int fd = CreateTemporaryFile(buffer.data());
  if (fd < 0) return false;
  temporary_.assign(buffer.data());
  // The temporary is private; it gets the output's own bits before any byte
  // of the picture is in it.
  if (fchmod(fd, static_cast<mode_t>(OutputPermissionsFor(path.c_str()))) != 0) failed_ = true;
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    (void)SetInterruptCleanupPath(nullptr);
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
  bool ok = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_) &&
            fsync(fileno(stream_)) == 0;
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (ok) ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
  if (!ok) unlink(temporary_.c_str());
  (void)SetInterruptCleanupPath(nullptr);
  temporary_.clear();
  if (g_current == this) g_current = nullptr;
  return ok;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    (void)SetInterruptCleanupPath(nullptr);
    temporary_.clear();
  }
  if (g_current == this) g_current = nullptr;
}

}  // namespace wt

#include "platform/output_file.h"

#include "platform/output_file_system.h"

namespace wt {
using namespace output_file_system;

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, const char* permission_source) {
  Abandon();
  path_ = path;
  failed_ = false;
  stream_ = CreateTemporaryBeside(path, permission_source, &temporary_, &failed_);
  if (stream_ == nullptr) {
    temporary_.clear();
    return false;
  }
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
            SyncToDisk(stream_);
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  if (ok) ok = MoveOverDestination(temporary_, path_);
  if (!ok) RemoveTemporary(temporary_);
  temporary_.clear();
  return ok;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    RemoveTemporary(temporary_);
    temporary_.clear();
  }
}

}  // namespace wt

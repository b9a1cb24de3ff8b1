/*
 * Gives OutputFile its system-independent part. Open creates a temporary through
 * output_file_system, and Write appends to it until a write fails. Commit checks, flushes and
 * hands the stream to CommitTemporary. Abandon, which the destructor and Open also call, closes
 * and removes whatever is still open.
 */
#include "platform/output_file.h"

#include <utility>

#include "platform/output_file_system.h"

namespace wt {
using namespace output_file_system;

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, const char* permission_source, OutputRole role) {
  // A second Open first drops the previous temporary, so at most one is held.
  Abandon();
  path_ = path;
  role_ = role;
  failed_ = false;
  cause_.clear();
  stream_ = CreateTemporaryBeside(path, permission_source, role, &temporary_, &cause_);
  if (stream_ == nullptr) {
    temporary_.clear();
    if (cause_.empty()) cause_ = "cannot create a file in its folder";
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (stream_ == nullptr || failed_) return false;
  // Once a write fails, every later Write returns false, and Commit removes the file.
  if (size != 0 && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
  return !failed_;
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  const bool written = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
  // Moving both out first means the destructor's Abandon cannot close or remove them a second
  // time, whatever the outcome.
  std::FILE* stream = std::exchange(stream_, nullptr);
  const std::string temporary = std::exchange(temporary_, std::string());
  if (!written) {
    std::fclose(stream);
    RemoveTemporary(temporary);
    return false;
  }
  return CommitTemporary(stream, temporary, path_, role_);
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

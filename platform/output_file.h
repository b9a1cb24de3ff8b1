// The one way this program writes a file.
//
// Bytes go into a new temporary file in the destination's folder (created
// exclusively, so never through a link); Commit() checks that everything was
// written, syncs, closes and renames it over the destination. Until then the
// destination is untouched: a failure, or an OutputFile destroyed without a
// successful Commit(), removes the temporary and leaves any existing file as
// it was. A link planted at the destination is replaced, never followed.
// The file gets the permission bits that output_permissions.h decides, and
// an interrupt while it is written removes the temporary
// (process_signals.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace wt {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary beside `path`, with the permission bits of a copy
  // of the picture at `permission_source` (null: of a new file). False when
  // the folder cannot be written (or does not exist).
  [[nodiscard]] bool Open(const std::string& path, const char* permission_source = nullptr);

  // The temporary as a stdio stream, for libraries that write to one.
  std::FILE* Stream() const { return stream_; }

  // Writes all the bytes; false on any failure (which Commit then reports).
  [[nodiscard]] bool Write(const void* data, size_t size);

  // Flushes, syncs, closes and renames the temporary over the destination.
  // False on any failure along the way, after which nothing is left behind.
  [[nodiscard]] bool Commit();

  // Closes and removes the temporary. Safe to call from an error exit that
  // will not return; does nothing when nothing is open.
  void Abandon();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool failed_ = false;
};

}  // namespace wt

// An output file that encoders write to as their byte sink, for tests that
// check what reaches the disk (a commit, a write the system refuses).
#pragma once

#include <string>

#include "core/byte_sink.h"
#include "platform/output_file.h"

namespace wt::testing {

class SinkFile final : public ByteSink {
 public:
  [[nodiscard]] bool Open(const std::string& path) { return file_.Open(path); }
  [[nodiscard]] bool Commit() { return file_.Commit(); }
  void Abandon() { file_.Abandon(); }
  // An output never opened refuses every byte, as OutputFile does.
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  OutputFile file_;
};

}  // namespace wt::testing

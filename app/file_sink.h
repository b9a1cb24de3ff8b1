// An output file as the encoders' byte sink.
#pragma once

#include "core/byte_sink.h"
#include "platform/output_file.h"

namespace wt {

class FileSink final : public ByteSink {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  OutputFile& file_;
};

}  // namespace wt

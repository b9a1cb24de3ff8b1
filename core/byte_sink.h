// Where an encoder's bytes go: a file being written, or memory. The
// counterpart of ByteSource, so that a writer needs no file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace wt {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends the bytes; false when they cannot all be taken (the sink then
  // takes nothing more and the encoder fails).
  [[nodiscard]] virtual bool Write(const void* data, size_t size) = 0;
};

// Bytes gathered in memory.
class MemorySink final : public ByteSink {
 public:
  bool Write(const void* data, size_t size) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace wt

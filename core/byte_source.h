// Random access to the bytes of a picture file, the same for a file on disk
// and for bytes already in memory, so that one reader serves both.
//
// Every read names an offset and a length; a read that reaches past the end
// fails as a whole, so a reader never sees bytes that are not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wt {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies `length` bytes from `offset`; false when any lies past the end or
  // cannot be read.
  [[nodiscard]] virtual bool ReadAt(uint64_t offset, uint8_t* dest,
                                    size_t length) const = 0;
  // The `length` bytes at `offset`: a view into memory when the source is
  // memory, else read into `storage`. Empty when they are not all there.
  virtual std::span<const uint8_t> View(uint64_t offset, size_t length,
                                        std::vector<uint8_t>& storage) const;

  // True when [offset, offset + length) lies inside the source.
  bool Holds(uint64_t offset, uint64_t length) const {
    return offset <= Size() && length <= Size() - offset;
  }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override;
  std::span<const uint8_t> View(uint64_t offset, size_t length,
                                std::vector<uint8_t>& storage) const override;

 private:
  std::span<const uint8_t> bytes_;
};

// The part [start, start + length) of another source, seen as a whole source
// of its own (an icon's entry inside the icon file). The caller makes sure
// the part lies inside the base and that the base outlives the window.
class WindowSource final : public ByteSource {
 public:
  WindowSource(const ByteSource& base, uint64_t start, uint64_t length)
      : base_(base), start_(start), length_(length) {}
  uint64_t Size() const override { return length_; }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t length) const override;
  std::span<const uint8_t> View(uint64_t offset, size_t length,
                                std::vector<uint8_t>& storage) const override;

 private:
  const ByteSource& base_;
  uint64_t start_;
  uint64_t length_;
};

// Little-endian numbers from a byte buffer.
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
         (uint32_t{p[3]} << 24);
}

}  // namespace wt

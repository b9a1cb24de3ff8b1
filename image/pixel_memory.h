// Zero-filled pixel memory with one owner.
//
// Large buffers come straight from the system (zero pages, no memset; huge
// pages where the system has them, so that column-wise scans of a big
// picture do not miss the TLB on every row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wt {

class PixelDeleter {
 public:
  PixelDeleter() = default;
  explicit PixelDeleter(size_t mapped_bytes) : mapped_bytes_(mapped_bytes) {}
  void operator()(uint8_t* pixels) const;

 private:
  size_t mapped_bytes_ = 0;  // 0: the buffer came from calloc
};

using PixelBuffer = std::unique_ptr<uint8_t[], PixelDeleter>;

// Zero-filled buffer of the given size, or null when it cannot be had.
PixelBuffer AllocatePixels(size_t bytes);

}  // namespace wt

// What one picture may cost, checked before the cost is paid: a file that
// claims a huge size is refused before any of its pixel memory exists.
// Limits travel with each call; a batch gives each picture in flight its
// share.
#pragma once

#include <cstdint>

#include "core/pixel_buffer.h"

namespace wt {

struct Limits {
  constexpr Limits() = default;
  constexpr explicit Limits(uint64_t pixel_memory_bytes) : pixel_memory(pixel_memory_bytes) {}

  // Bytes of pixel memory one picture may need (PictureMemoryNeed).
  uint64_t pixel_memory = uint64_t{1} << 31;
  // A progressive JPEG's scans times its pixels: each scan costs a pass
  // over the picture, so a small file with endless scans is cut short.
  uint64_t jpeg_scan_budget = uint64_t{1} << 32;
  // Where large pixel buffers come from (calloc when not given).
  PixelPages pages;
};

// The default share: half of the memory the process could use (`usable`,
// 0 when unknown, which gives 2 GiB).
Limits DefaultLimits(uint64_t usable_memory);

// Bytes the load, the trim and the save of a width × height picture held at
// bits_per_pixel (1 to 64: its layout's own bits, pixel_layout.h) need at
// most: the pixels (rows padded to 4 bytes), as much again for the writer's
// data in flight, and two rows of 64-bit pixels for conversions. A 1-bit scan
// costs what its bits cost. UINT64_MAX when it overflows.
uint64_t PictureMemoryNeed(uint64_t width, uint64_t height, int bits_per_pixel);

// True when the picture's size is positive, each side fits a signed 32-bit
// number, and its memory need is within the limits.
[[nodiscard]] bool PictureFitsMemory(uint64_t width, uint64_t height, int bits_per_pixel,
                                     const Limits& limits);

}  // namespace wt

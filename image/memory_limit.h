// One limit on the pixel memory a picture may need, checked before any of it
// is allocated: a file that claims a huge size is refused at once.
#pragma once

#include <cstdint>

namespace wt {

// Bytes the load, the trim and the save of a width × height picture need at
// most: the source pixels at bits_per_pixel (rows padded to 4 bytes), a
// display-compatible trimmed copy of the same size (32 bits), and the 24-bit
// encode buffer of height + 1 rows. UINT64_MAX when it overflows.
uint64_t PictureMemoryNeed(uint64_t width, uint64_t height, int bits_per_pixel);

// True when the picture's size is positive, each side fits a signed 32-bit
// number, and its memory need is within PixelMemoryLimit().
[[nodiscard]] bool PictureFitsMemory(uint64_t width, uint64_t height,
                                     int bits_per_pixel);

// Half of the physical memory, unless a test set another value.
uint64_t PixelMemoryLimit();
// For tests: 0 restores the default.
void SetPixelMemoryLimit(uint64_t bytes);

}  // namespace wt

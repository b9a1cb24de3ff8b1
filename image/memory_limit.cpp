/*
 * Works out the most pixel memory a picture's load, trim and save can need and compares it with
 * one limit. That limit is half the usable memory, or a test's override. Every product and sum is
 * checked for overflow, so a claimed size too big to count becomes UINT64_MAX and is refused.
 */
#include "image/memory_limit.h"

#include <limits>

#include "platform/system_memory.h"

namespace wt {
namespace {

uint64_t g_limit_override = 0;

bool MultiplyAdd(uint64_t a, uint64_t b, uint64_t* sum) {
  uint64_t product;
  if (__builtin_mul_overflow(a, b, &product)) return false;
  return !__builtin_add_overflow(*sum, product, sum);
}

// Bits per row are rounded up to whole 32-bit words. For example, 5 pixels at 24 bits are 120
// bits; (120 + 31) / 32 = 4 words, which is 16 bytes.
uint64_t PaddedRow(uint64_t width, uint64_t bits_per_pixel) {
  // width < 2^31 and bits <= 32 cannot overflow here.
  return (width * bits_per_pixel + 31) / 32 * 4;
}

}  // namespace

uint64_t PictureMemoryNeed(uint64_t width, uint64_t height, int bits_per_pixel) {
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (width > kMaxSide || height > kMaxSide || bits_per_pixel <= 0 ||
      bits_per_pixel > 32) {
    return std::numeric_limits<uint64_t>::max();
  }
  uint64_t need = 0;
  if (!MultiplyAdd(PaddedRow(width, static_cast<uint64_t>(bits_per_pixel)), height, &need) ||
      !MultiplyAdd(PaddedRow(width, 32), height, &need) ||
      !MultiplyAdd(PaddedRow(width, 24), height + 1, &need)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return need;
}

bool PictureFitsMemory(uint64_t width, uint64_t height, int bits_per_pixel) {
  if (width == 0 || height == 0) return false;
  return PictureMemoryNeed(width, height, bits_per_pixel) <= PixelMemoryLimit();
}

uint64_t PixelMemoryLimit() {
  if (g_limit_override != 0) return g_limit_override;
  const uint64_t usable = UsableMemoryBytes();
  // When usable memory reads as 0, the limit falls back to 2^31 bytes.
  return usable != 0 ? usable / 2 : uint64_t{1} << 31;
}

void SetPixelMemoryLimit(uint64_t bytes) { g_limit_override = bytes; }

}  // namespace wt

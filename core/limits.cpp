/*
 * Turns a picture's size into a worst-case byte count and compares it with the Limits passed in.
 * Every product and sum is checked for overflow, and an overflow gives UINT64_MAX, which only a
 * limit of that same value admits.
 */
#include "core/limits.h"

#include <limits>

namespace wt {
namespace {

bool MultiplyAdd(uint64_t a, uint64_t b, uint64_t* sum) {
  uint64_t product;
  if (__builtin_mul_overflow(a, b, &product)) return false;
  return !__builtin_add_overflow(*sum, product, sum);
}

// Rows round up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, so
// 12 bytes.
uint64_t PaddedRow(uint64_t width, uint64_t bits_per_pixel) {
  // width < 2^31 and bits <= 64 cannot overflow here.
  return (width * bits_per_pixel + 31) / 32 * 4;
}

}  // namespace

Limits DefaultLimits(uint64_t usable_memory) {
  Limits limits;
  // Unknown memory (0) keeps the default of 2^31 bytes.
  if (usable_memory != 0) limits.pixel_memory = usable_memory / 2;
  return limits;
}

uint64_t PictureMemoryNeed(uint64_t width, uint64_t height, int bits_per_pixel) {
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (width > kMaxSide || height > kMaxSide || bits_per_pixel <= 0 ||
      bits_per_pixel > 64) {
    return std::numeric_limits<uint64_t>::max();
  }
  uint64_t need = 0;
  const uint64_t row = PaddedRow(width, static_cast<uint64_t>(bits_per_pixel));
  // The pixels are counted twice, then two 64-bit rows are added. Example: 100 × 10 at 24 bits has
  // 300-byte rows, so 3000 × 2 = 6000, plus 2 × 800 = 7600.
  if (!MultiplyAdd(row, height, &need) || !MultiplyAdd(row, height, &need) ||
      !MultiplyAdd(PaddedRow(width, 64), 2, &need)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return need;
}

bool PictureFitsMemory(uint64_t width, uint64_t height, int bits_per_pixel,
                       const Limits& limits) {
  // A zero side would pass on its need alone, which is then 0 or just the two conversion rows.
  if (width == 0 || height == 0) return false;
  return PictureMemoryNeed(width, height, bits_per_pixel) <= limits.pixel_memory;
}

}  // namespace wt

#include "codecs/png/png_read_memory.h"

namespace wt {
namespace {

// libpng's row as read and its row as transformed, each at most 8 bytes a
// pixel, with the few bytes libpng pads each with.
constexpr uint64_t kLibpngRowBytesPerPixel = 16;
constexpr uint64_t kLibpngRowPadding = 256;

}  // namespace

bool PngReadFitsMemory(uint32_t width, uint32_t height, bool alpha, const Limits& limits) {
  if (!PictureFitsMemory(width, height, alpha ? 32 : 24, limits)) return false;
  // Neither sum can overflow: the need is at most the limit, and width is
  // below 2^32.
  const uint64_t need = PictureMemoryNeed(width, height, alpha ? 32 : 24) +
                        uint64_t{width} * kLibpngRowBytesPerPixel + kLibpngRowPadding;
  return need <= limits.pixel_memory;
}

}  // namespace wt

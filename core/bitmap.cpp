#include "core/bitmap.h"

#include <limits>

namespace wt {

Bitmap Bitmap::Create(int32_t width, int32_t height, PixelFormat format,
                      const PixelPages& pages) {
  Bitmap bitmap;
  if (width <= 0 || height <= 0) return bitmap;
  const size_t stride = BitmapStride(static_cast<uint32_t>(width), format);
  if (static_cast<size_t>(height) > std::numeric_limits<size_t>::max() / stride) return bitmap;
  bitmap.pixels_ = AllocatePixels(stride * static_cast<size_t>(height), pages);
  if (!bitmap.pixels_) return bitmap;
  bitmap.width_ = width;
  bitmap.height_ = height;
  bitmap.stride_ = stride;
  bitmap.format_ = format;
  return bitmap;
}

}  // namespace wt

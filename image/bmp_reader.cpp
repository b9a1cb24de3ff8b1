/*
 * Both BMP entry points return null for any input.
 */
#include "image/bmp_reader.h"

namespace wt {

std::unique_ptr<Bitmap> LoadBmpFile(const char*) { return nullptr; }
std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t>) { return nullptr; }

}  // namespace wt

// Reads a BMP file into a device-independent bitmap at the file's own depth
// where the bitmap layer has it (1, 4, 8, 16, 24, 32 bits); everything read
// from the file is checked before use, and a picture beyond the memory limit
// is refused before its pixels are allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/bitmap.h"
#include "image/picture_metadata.h"

namespace wt {

// Null when the file cannot be read or is not a BMP this reader accepts.
// With a bitmap, `metadata` (when given) gets the file's resolution when
// both of its pixels-per-metre values are positive; BMP holds nothing else
// that is carried.
std::unique_ptr<Bitmap> LoadBmpFile(const char* path,
                                    PictureMetadata* metadata = nullptr);
std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> bytes);

}  // namespace wt

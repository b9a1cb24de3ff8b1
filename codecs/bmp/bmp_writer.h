// The BMP writer that SaveImageFile uses for FormatId 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture_metadata.h"

namespace wt {

// Writes a BMP file (54-byte headers, 24-bit bottom-up rows) from an
// EncodeBuffer; 1 when the whole file was written, else 0. The resolution
// goes into the pixels-per-metre fields when it fits them; an aspect only,
// or none, leaves them 0.
int WriteBmpFile(const char* path, const uint8_t* buffer, int32_t width,
                 int32_t height, size_t stride, const Resolution& resolution = {});

}  // namespace wt

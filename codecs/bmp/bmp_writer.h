// The BMP writer that SaveImageFile uses for FormatId 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wt {

// Writes a BMP file (54-byte headers, 24-bit bottom-up rows) from an
// EncodeBuffer; 1 when the whole file was written, else 0.
int WriteBmpFile(const char* path, const uint8_t* buffer, int32_t width,
                 int32_t height, size_t stride);

}  // namespace wt

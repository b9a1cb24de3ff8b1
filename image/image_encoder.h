// The registered encoders the saver dispatches to by FormatId.
//
// Contract with an encoder: Encode(path, buffer, width, height, stride,
// flags) is called at most once per save with an EncodeBuffer: height rows
// of width pixels, bottom row first (the picture's top row starts
// (height - 1) × stride bytes in), 3 bytes a pixel in the order blue, green,
// red, stride = width × 3 rounded up to a multiple of 4. The buffer is freed
// when the save returns. `metadata` (never null) is what the picture
// carries; the encoder writes what its format can hold and drops the rest.
// The encoder writes the file through OutputFile and yields non-zero when
// the file was written, 0 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture_metadata.h"

namespace wt {

// ASCII letters of a format's name, first letter in the lowest byte; 0 is
// the built-in BMP writer.
using FormatId = uint32_t;
inline constexpr FormatId kBmpFormat = 0;
inline constexpr FormatId kJpegFormat = 0x4745504A;  // "JPEG"
inline constexpr FormatId kPngFormat = 0x474E50;     // "PNG"

struct ImageEncoder {
  FormatId format;
  int (*Encode)(const char* path, const uint8_t* buffer, int32_t width,
                int32_t height, size_t stride, uint32_t flags,
                const PictureMetadata* metadata);
};

inline constexpr int kMaxEncoders = 100;

// Appends an encoder that stays valid for the whole run; false when full.
bool RegisterEncoder(const ImageEncoder* encoder);
// Forgets every encoder (start-up, and tests).
void InitEncoderList();

// The first registered encoder of that format's result, or 0 when none has it.
int DispatchEncoder(const char* path, const uint8_t* buffer, FormatId format,
                    int32_t width, int32_t height, size_t stride,
                    uint32_t flags, const PictureMetadata& metadata);

}  // namespace wt

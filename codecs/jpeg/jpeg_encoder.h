// The JPEG encoder's operation, as its ImageEncoder record (FormatId
// kJpegFormat) holds it; RegisterJpegEncoder in jpeg_codec.h puts the record
// on the store's list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture_metadata.h"

namespace wt {

// Writes the EncodeBuffer (bottom row first, blue, green, red; only
// width × 3 bytes of each row are read) to `path` as a JFIF file through
// OutputFile: the library's defaults, quality 10 × flags with flags clamped
// to 0..10 (read as signed), baseline not forced, every table written.
// 0 when the file cannot be created or committed, 1 once it is in place.
// A library error (a failed write, a side of 0 or above 65500) writes the
// library's message to standard error and yields 0, with the temporary
// removed and any existing file at `path` left as it was.
// With metadata, the JFIF density holds its resolution, an APP1 segment its
// orientation (alone) and APP2 segments its ICC profile; none of them for a
// picture that carries nothing.
int JpegEncode(const char* path, const uint8_t* buffer, int32_t width,
               int32_t height, size_t stride, uint32_t flags,
               const PictureMetadata* metadata = nullptr);

// The libjpeg quality for the save flags.
int JpegQualityOf(uint32_t flags);

}  // namespace wt

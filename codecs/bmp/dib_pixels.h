// The uncompressed rows of a device-independent bitmap, read into a Bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/bitmap.h"
#include "image/byte_source.h"
#include "codecs/bmp/dib_header.h"

namespace wt {

// Reads header.height rows of the header's width and depth, padded to 4
// bytes, from `pixel_offset` into a new bitmap with the header's row order
// and the palette. Rows of the bitmap's own layout are read straight into
// its memory. Null when the picture is beyond the memory limit (checked
// before any pixel memory is had), when the rows are not all in the source,
// or when a pixel indexes past the palette.
std::unique_ptr<Bitmap> ReadDibRows(const ByteSource& source,
                                    uint64_t pixel_offset,
                                    const DibHeader& header,
                                    std::span<const Colour> palette);
}  // namespace wt

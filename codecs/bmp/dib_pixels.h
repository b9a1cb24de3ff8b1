// The uncompressed rows of a device-independent bitmap, read into a
// DibBitmap, or for 24 bits straight into a core Bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/bmp/dib_bitmap.h"
#include "codecs/bmp/dib_header.h"
#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/status.h"

namespace wt {

// Reads header.height rows of the header's width and depth, padded to 4
// bytes, from `pixel_offset` into a new bitmap with the header's row order
// and the palette; 16-bit rows with an alpha mask become 32-bit blue, green,
// red, alpha pixels. Rows of the bitmap's own layout are read straight into
// its memory. kTooLarge when the picture is beyond the limits (checked
// before any pixel memory is had); kDamaged when the rows are not all in the
// source or a pixel indexes past the palette.
[[nodiscard]] Result<DibBitmap> ReadDibRows(const ByteSource& source, uint64_t pixel_offset,
                                            const DibHeader& header,
                                            std::span<const Colour> palette,
                                            const Limits& limits);

// For 24-bit rows: the same checks and the same pixels as ReadDibRows then
// ToBitmap(kBgr24), without the bitmap between: the rows go straight to
// their places in a top-down bitmap, those of a bottom-up file flipped.
[[nodiscard]] Result<Bitmap> ReadBgr24Rows(const ByteSource& source, uint64_t pixel_offset,
                                           const DibHeader& header, const Limits& limits);

}  // namespace wt

// The uncompressed rows of a device-independent bitmap, read straight into
// a core Bitmap in the layout they are held in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/bmp/dib_header.h"
#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/status.h"

namespace wt {

// Where a 16- or 32-bit bitmap's alpha comes from.
enum class DibAlpha {
  // BMP files: from an alpha mask only, and only when the picture shows
  // transparency through it: not when every alpha is 255 (an opaque
  // picture), nor, as browsers read them, when every one is 0 (a mask
  // stated and left empty). Otherwise the picture has no alpha.
  kWhereShown,
  // Icon entries: a 32-bit pixel's fourth byte (or its alpha mask) is
  // alpha, whatever it holds; the caller decides what an all-0 alpha means.
  kFourthByte,
};

// Palette entries as a palette layout holds them: the colours, opaque (a
// stored entry's fourth byte is not alpha).
std::vector<Rgba> OpaqueEntries(std::span<const Colour> colours);

// Reads header.height rows of the header's width and depth, padded to 4
// bytes, from `pixel_offset` into a top-down bitmap:
// - 1, 2, 4 and 8 bits: palette indices at their depth, with the palette's
//   colours opaque; an index past the palette is kDamaged;
// - 24 bits: blue, green, red bytes;
// - 16 and 32 bits: blue, green, red (kBgr8), or with alpha (kBgra8) as
//   `alpha` says; masked channels scaled to 0..255, rounding to nearest.
// Rows the bitmap holds as the file does are read straight into it, a
// bottom-up file's flipped row by row. kTooLarge when the picture is beyond
// the limits at the bits of the layout held (checked before any pixel
// memory is had); kDamaged when the rows are not all in the source.
[[nodiscard]] Result<Bitmap> ReadDibRows(const ByteSource& source, uint64_t pixel_offset,
                                         const DibHeader& header,
                                         std::span<const Colour> palette,
                                         const Limits& limits, DibAlpha alpha);

}  // namespace wt

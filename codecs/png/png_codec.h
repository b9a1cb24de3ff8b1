// PNG files through libpng.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/status.h"
#include "platform/output_file.h"

namespace wt {

// True when the bytes start with the PNG signature.
bool HasPngSignature(std::span<const uint8_t> head);

// Every colour type and depth, reduced to 8-bit blue, green, red (kBgr24),
// or blue, green, red, alpha (kBgra32) for colour types with an alpha
// channel; a palette's transparency is dropped. Interlaced files are
// deinterlaced. The metadata holds pHYs, an RGB iCCP, sRGB, gAMA, cHRM and
// the orientation of eXIf, all read before the image data. The source is
// read up to the last row only (what follows the image data never spoils a
// picture), and may be a window on a larger file, as an icon's entry is.
// Bytes that do not start with the signature are kUnknownFormat; a picture
// beyond the limits is kTooLarge ("W × H is beyond the memory limit"),
// refused after the header, before any pixel memory exists; a libpng error
// is kDamaged with the cause "PNG: " and libpng's text ("PNG: IDAT: CRC
// error", "PNG: unexpected end of file" for a file cut short). libpng's
// warnings are dropped.
Result<Picture> DecodePng(const ByteSource& source, const Limits& limits);

// Writes the view's blue, green, red samples (a fourth byte is never read)
// as an 8-bit RGB PNG (filter None, one zlib stream at level 9 compressed on
// every core), with the chunks of what the metadata carries before the image
// data. The caller opens the file and commits it after a success; a failure
// is kWriteFailed with "PNG: " and libpng's text ("PNG: write failed" when
// the file takes no more bytes).
Status EncodePng(const BitmapView& view, const PictureMetadata& metadata, OutputFile& file);

}  // namespace wt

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
// the orientation of eXIf, all read before the image data. A libpng error is
// the cause, "PNG: " and its text.
Result<Picture> DecodePng(const ByteSource& source, const Limits& limits);

// Writes the view's blue, green, red samples as an 8-bit RGB PNG (filter
// None, one zlib stream at level 9 compressed on every core), with the chunks
// of what the metadata carries before the image data; the caller commits
// the file.
Status EncodePng(const BitmapView& view, const PictureMetadata& metadata, OutputFile& file);

}  // namespace wt

// PNG files through libpng.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/source_coding.h"
#include "core/status.h"
#include "core/task_pool.h"
#include "core/byte_sink.h"

namespace wt {

// True when the bytes start with the PNG signature.
bool HasPngSignature(std::span<const uint8_t> head);

// Every colour type and depth, reduced to 8-bit blue, green, red (kBgr24),
// or blue, green, red, alpha (kBgra32) for colour types with an alpha
// channel and for pictures with tRNS (each palette entry's alpha, alpha 0
// for the grey or RGB key). `coding.colour` says what the file held: its
// colour type as kind, depth, alpha, palette with each entry's alpha, the
// tRNS key at 8 bits. Interlaced files are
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

// How hard the image data is compressed: kMax makes it a few percent
// smaller for several times the time.
enum class PngEffort : uint8_t { kNormal, kMax };

// Writes the view as a PNG (filter None, one zlib stream compressed on the
// pool's threads, or on the calling thread without one; harder for
// PngEffort::kMax) in the source's colour model where the pixels
// fit it (png_layout.h: grey, grey and alpha, palette, 1, 2 and 4 bits, tRNS
// kept), else as 8-bit RGB, or RGBA when the view has alpha. A pixel of
// alpha 0 is written as 0, 0, 0, 0 (a palette entry of alpha 0 with its
// colour zeroed): what it hid never reaches the file. The chunks of what the
// metadata carries go before the image data. The caller opens the file and
// commits it after a success; a failure is kWriteFailed with "PNG: " and
// libpng's text ("PNG: write failed" when the file takes no more bytes).
Status EncodePng(const BitmapView& view, const PictureMetadata& metadata,
                 const ColourModel& model, ByteSink& sink,
                 PngEffort effort = PngEffort::kNormal, TaskPool* pool = nullptr);

// The view as an 8-bit RGBA PNG in memory, with no chunk but IHDR, IDAT and
// IEND (an icon's image). Alpha 0 is written as 0, 0, 0, 0.
Result<std::vector<uint8_t>> EncodeRgbaPng(const BitmapView& view);

}  // namespace wt

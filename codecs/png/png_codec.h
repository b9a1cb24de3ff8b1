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
#include "core/status.h"
#include "core/task_pool.h"
#include "core/byte_sink.h"

namespace wt {

// True when the bytes start with the PNG signature.
bool HasPngSignature(std::span<const uint8_t> head);

// Every colour type and depth held as the file stored it (pixel_layout.h):
// grey at 1, 2, 4, 8 or 16 bits, grey and alpha, RGB and RGBA at 8 or 16
// (channels in blue, green, red order, 16-bit samples big-endian), palette
// indices at 1, 2, 4 or 8 bits with the PLTE entries as the palette (each
// entry's alpha from tRNS, 255 past it). The tRNS of grey and RGB is the
// bitmap's key, at the file's depth (below 16 bits by the low bits libpng
// matches). Interlaced files are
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
// PngEffort::kMax) in the view's own layout, sample for sample: its colour
// type and depth, PLTE and tRNS from its palette, tRNS from its key. A
// palette index is written as the first entry equal to its own, an index
// past the palette as an opaque black entry (PLTE is made long enough). A
// sample of alpha 0 is written as 0 (an entry of alpha 0 as 0, 0, 0, 0):
// what it hid never reaches the file. A grey view whose metadata carries a
// colour profile (always an RGB one) is written as 8-bit RGB, or RGBA where
// it may be transparent, so that the profile fits the pixels. The chunks of what the
// metadata carries go before the image data. The caller opens the file and
// commits it after a success; a failure is kWriteFailed with "PNG: " and
// libpng's text ("PNG: write failed" when the file takes no more bytes).
Status EncodePng(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                 PngEffort effort = PngEffort::kNormal, TaskPool* pool = nullptr);

// The view, in any layout, as an 8-bit RGBA PNG in memory, with no chunk but IHDR, IDAT and
// IEND (an icon's image). Alpha 0 is written as 0, 0, 0, 0.
Result<std::vector<uint8_t>> EncodeRgbaPng(const BitmapView& view);

}  // namespace wt

// BMP files: read at any depth the format has (1, 2, 4, 8, 16, 24, 32 bits,
// RLE4, RLE8, bit fields), written as 24-bit bottom-up rows.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/status.h"
#include "core/byte_sink.h"

namespace wt {

// True when the bytes start as a BMP file does ("BM").
bool HasBmpSignature(std::span<const uint8_t> head);

// The picture top row first, held as the file stores it: 1-, 2-, 4- and
// 8-bit pixels (run-length coded ones included) as palette indices at their
// depth with the file's colours as opaque entries (a pixel the run-length
// data skips is index 0); 24-bit pixels as blue, green, red; 16- and 32-bit
// pixels through their masks as blue, green, red, or blue, green, red, alpha
// when an alpha mask makes some pixel neither opaque nor clear (all 0 or all
// 255 gives none); any other fourth byte is dropped. Everything read from the
// file is checked before use, and a picture beyond the limits (at the bits
// of the layout held) is refused before its pixels exist. The metadata holds
// the file's resolution when both of its pixels-per-metre values are
// positive; BMP holds nothing else that is carried.
Result<Picture> DecodeBmp(const ByteSource& source, const Limits& limits);

// Writes the view (54-byte headers, 24-bit bottom-up rows padded with
// zeros) to the file; the caller commits it. Pixels with alpha are written
// as they show over `background` (opaque). The resolution goes into the
// pixels-per-metre fields when it fits them; an aspect only, or none, leaves
// them 0.
Status EncodeBmp(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                 Colour background = kWhite);

}  // namespace wt

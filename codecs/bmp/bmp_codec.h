// BMP files: read at any depth the format has (1, 2, 4, 8, 16, 24, 32 bits,
// RLE4, RLE8, bit fields) and held as stored where a layout can hold it;
// written at the depth that holds the picture.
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

// True when the bytes start as a BMP file does ("BM"). Inline, as the
// dispatch asks it of every file.
inline bool HasBmpSignature(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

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

// Writes the view bottom-up, rows padded with zeros to 4 bytes, in the
// depth that holds it:
// - palette indices of 1, 4 or 8 bits with opaque entries: the same depth
//   and entries (2 bits as 4); an index past the entries shows as black, as
//   the view shows it, so black entries are added up to it;
// - grey without a key: a palette of greys, 1 bit as 1, 2 and 4 bits as 4,
//   8 and 16 bits as 8 (16 by the high byte);
// - blue, green, red without a key: 24 bits (16-bit samples by the high
//   byte), 54 bytes of headers;
// - anything that may be transparent (alpha, a key, a palette entry of
//   alpha below 255): 32-bit blue, green, red, alpha under a 124-byte
//   header with its masks and the sRGB colour space; a pixel of alpha 0 is
//   written 0, 0, 0, 0, so what it hid never reaches the file.
// The resolution goes into the pixels-per-metre fields when it fits them;
// an aspect only, or none, leaves them 0. A picture whose sizes do not fit
// the headers is kTooLarge; a failed write is kWriteFailed.
Status EncodeBmp(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink);

}  // namespace wt

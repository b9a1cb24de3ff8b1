// Icon files: the largest image (most colours on a tie), with a BMP payload
// (colour rows and AND mask) or a PNG one; written as one PNG image.
#pragma once

#include <cstdint>
#include <span>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/status.h"
#include "core/byte_sink.h"

namespace wt {

// True when the bytes start as an icon file's directory does: reserved 0,
// type 1 (an icon), and at least one image. Inline, as the dispatch asks it
// of every file.
inline bool HasIcoSignature(std::span<const uint8_t> head) {
  return head.size() >= 6 && Get16(&head[0]) == 0 && Get16(&head[2]) == 1 && Get16(&head[4]) != 0;
}

// The largest image (most colours on a tie) as blue, green, red, alpha
// rows: a bitmap entry's alpha from its 32-bit pixels, or from its AND mask
// (set: alpha 0, else 255) where it has none (below 32 bits, or every
// fourth byte 0, as icon readers take it); a PNG entry as the PNG decoder
// reads it. The picture carries no metadata.
Result<Picture> DecodeIco(const ByteSource& source, const Limits& limits);

// The sides an icon's directory can state: 1 to 256.
inline constexpr int32_t kMaxIconSide = 256;

// Writes a one-image icon file holding the view, whatever its layout, as an
// 8-bit RGBA PNG (alpha 0 written as 0, 0, 0, 0; no chunk beside the image data): the
// directory, one entry, the PNG. A side over kMaxIconSide is kTooLarge
// ("ICO: 300 × 20 is larger than an icon's 256 × 256"); a failed write is
// kWriteFailed. The caller opens the file and commits it after a success.
Status EncodeIco(const BitmapView& view, ByteSink& sink);

}  // namespace wt

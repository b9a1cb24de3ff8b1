// A part of a JPEG file cut out in the DCT domain, without decoding: the
// source's coefficients, tables and sampling kept as they are.
#pragma once

#include <optional>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture_metadata.h"
#include "core/rect.h"
#include "core/source_coding.h"
#include "core/status.h"
#include "core/byte_sink.h"

namespace wt {

// What a cut may hold at once: every coefficient of the picture, read once
// and held whole (the output is written from views into them, nothing is
// copied). Beyond this the cut is refused (kTooLarge) and the caller
// encodes the decoded pixels instead.
inline constexpr uint64_t kJpegLosslessCutMaxMemory = uint64_t{1} << 31;

// The rectangle a cut of `box` writes from a JPEG coded as `coding`: the
// box with its top-left corner moved out to the iMCU boundary at or above
// and left of it (8 or 16 pixels, as the sampling makes it), its
// bottom-right corner kept. None when such a JPEG is not cut (its colour
// space or sampling).
std::optional<Rect> PlannedJpegCut(const JpegCoding& coding, const Rect& box);

// Writes the part of the grey or YCbCr JPEG in `source` that PlannedJpegCut
// gives for `box` into `sink` (the caller commits it), and yields that
// rectangle. The source's coefficients are held in memory from
// `limits.pages`; the output keeps the source's tables, sampling and
// progression, with Huffman tables made for the cut. It holds the JFIF
// density, the orientation and the RGB ICC profile of `metadata` as
// EncodeJpeg writes them, and none of the source's other markers.
// kUnsupported for what is not cut (CMYK, YCCK, RGB, unusual sampling, a
// box not inside the picture), kDamaged for data the library refuses or
// warns about (so no filled-in rows are ever cut), kTooLarge beyond
// kJpegLosslessCutMaxMemory, kWriteFailed when the sink refuses a write.
Result<Rect> CutJpegCoefficients(const ByteSource& source, const Rect& box,
                                 const PictureMetadata& metadata, const Limits& limits,
                                 ByteSink& sink);

}  // namespace wt

// A part of a JPEG file cut out in the DCT domain, without decoding: the
// source's coefficients, tables and sampling kept as they are.
#pragma once

#include <optional>

#include "core/byte_source.h"
#include "core/picture_metadata.h"
#include "core/rect.h"
#include "core/source_coding.h"
#include "core/status.h"
#include "platform/output_file.h"

namespace wt {

// What a cut may hold at once: the whole file, every coefficient of the
// picture and, for a box not at the top-left corner, a copy of the box's
// coefficients. Beyond this the cut is refused (kTooLarge) and the caller
// encodes the decoded pixels instead.
inline constexpr uint64_t kJpegLosslessCutMaxMemory = uint64_t{1} << 31;

// Writes the part of the grey or YCbCr JPEG in `source` that covers `box`
// into `file` (the caller commits it): the box's top-left corner moves out
// to the iMCU boundary above and left of it (8 or 16 pixels, as the
// sampling makes it), its bottom-right corner stays. The output holds the
// JFIF density, the orientation and the RGB ICC profile of `metadata` as
// EncodeJpeg writes them, and none of the source's other markers. Yields
// the rectangle written. kUnsupported for what the transform does not
// take (CMYK, YCCK, RGB, unusual sampling), kDamaged for data it refuses or
// warns about (so no filled-in rows are ever cut), kTooLarge beyond
// kJpegLosslessCutMaxMemory, kWriteFailed when the file cannot be written.
// The rectangle a cut of `box` writes from a JPEG coded as `coding`: the
// box with its top-left corner moved out to the block boundary. None when
// such a JPEG is not cut (its colour space or sampling).
std::optional<Rect> PlannedJpegCut(const JpegCoding& coding, const Rect& box);

Result<Rect> CutJpegLosslesslyToFile(const ByteSource& source, const Rect& box,
                                     const PictureMetadata& metadata, OutputFile& file);

}  // namespace wt

// Every picture format, in one place: which reader takes a file, and which
// writer an output's extension names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/rect.h"
#include "core/source_coding.h"
#include "core/status.h"
#include "core/task_pool.h"
#include "core/byte_sink.h"

namespace wt {

enum class Format { kBmp, kIco, kJpeg, kPng };

enum class CompressionEffort : uint8_t { kNormal, kMax };

// Decodes the picture by its first bytes, whatever its name: "BM", then an
// icon directory, then JPEG's start of image, then PNG's signature. A file
// none of them starts like is kUnknownFormat.
Result<Picture> DecodePicture(const ByteSource& source, const Limits& limits);

// The writer an extension (without its dot, any case) names: bmp, ico, jpg,
// jpeg, png. Nothing for any other.
std::optional<Format> OutputFormatOf(std::string_view extension);

struct EncodeOptions {
  // For pictures from another format; a JPEG written from a JPEG keeps the
  // source's coding instead.
  int jpeg_quality = 100;
  // The opaque colour that formats without alpha show transparent pixels
  // over.
  Colour background = kWhite;
  // Threads for work inside the picture (a PNG's deflate); none: the
  // calling thread alone.
  TaskPool* pool = nullptr;
  // How hard PNG's compressor tries: kMax writes pictures a few percent
  // smaller for several times the compression time (--effort=max).
  CompressionEffort effort = CompressionEffort::kNormal;
};

// Writes the view in the format into the open output, keeping what `coding`
// says of the source where the format and the pixels allow; the caller
// commits.
Status EncodePicture(Format format, const BitmapView& view, const PictureMetadata& metadata,
                     const SourceCoding& coding, ByteSink& sink, const EncodeOptions& options);

// Writes the part of a JPEG file's coded picture that covers `box` (in the
// picture's stored orientation) without decoding it: the box's top-left
// corner moves out to the nearest block boundary above and to the left, so
// the rows and columns it gains are kept. Yields the rectangle written. The
// metadata goes into the output as EncodePicture would put it; nothing else
// of the source's markers is copied. The coefficients are held in memory
// from `limits.pages`. kUnsupported, kDamaged or kTooLarge when the data
// cannot be cut this way, the caller then encoding the pixels instead;
// kWriteFailed when the output cannot be written.
// What CutJpegLosslessly would write of `box` from a picture stored as
// `coding`: none for a picture that is not a JPEG it cuts.
std::optional<Rect> LosslessCutOf(const SourceCoding& coding, const Rect& box);

Result<Rect> CutJpegLosslessly(const ByteSource& jpeg, const Rect& box,
                               const PictureMetadata& metadata, const Limits& limits,
                               ByteSink& sink);

}  // namespace wt

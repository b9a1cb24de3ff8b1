// Every picture format, in one place: which reader takes a file, and which
// writer an output's extension names.
#pragma once

#include <optional>
#include <string_view>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/status.h"
#include "platform/output_file.h"

namespace wt {

enum class Format { kBmp, kIco, kJpeg, kPng };

// Decodes the picture by its first bytes, whatever its name: "BM", then an
// icon directory, then JPEG's start of image, then PNG's signature. A file
// none of them starts like is kUnknownFormat.
Result<Picture> DecodePicture(const ByteSource& source, const Limits& limits);

// The writer an extension (without its dot, any case) names: bmp, jpg,
// jpeg, png. Nothing for any other.
std::optional<Format> OutputFormatOf(std::string_view extension);

struct EncodeOptions {
  int jpeg_quality = 100;
};

// Writes the view in the format into the open output; the caller commits.
Status EncodePicture(Format format, const BitmapView& view, const PictureMetadata& metadata,
                     OutputFile& file, const EncodeOptions& options);

}  // namespace wt

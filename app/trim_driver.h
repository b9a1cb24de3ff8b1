// The trim of one picture: load, find the box, write the box beside it.
#pragma once

#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/picture_metadata.h"
#include "core/source_coding.h"
#include "core/status.h"

namespace wt {

// Exit statuses.
inline constexpr int kExitDone = 0;   // every picture written, or dialog cancelled
inline constexpr int kExitError = 1;  // after any "error" message
inline constexpr int kExitUsage = 2;  // no picture named and no dialog possible

// The output path: the picture's folder, "~", its file name, split by this
// system's path rules (only "/" on Linux).
std::string TrimmedPathOf(const std::string& path);

// What became of one picture.
struct PictureOutcome {
  bool written = false;
  std::string message;  // the user's "error" text when it was not written
  std::string cause;    // why, for people; may be empty
  std::vector<std::string> warnings;  // notices about the picture, written or not
};

// The picture at `path`, decoded by its content within the limits; the
// cause says why not ("no such file", "not a BMP, ICO, PNG or JPEG file").
Result<Picture> LoadImageFile(const std::string& path, const Limits& limits);

// Writes `box` and what the picture carries to TrimmedPathOf(path), in the
// format the extension of `path` names, through a temporary file whose
// permission bits follow the picture's; the cause says why not.
Status SaveImageFile(const std::string& path, const BitmapView& box,
                     const PictureMetadata& metadata, const SourceCoding& coding);

// Loads, trims and saves one picture within the limits. Shows and prints
// nothing, and shares nothing with other calls: pictures may be trimmed on
// several threads at once.
PictureOutcome TrimOnePicture(const std::string& path, const Limits& limits);

}  // namespace wt

// A decoded picture: its pixels, what it carries beside them, and what its
// reader had to say about it.
#pragma once

#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/picture_metadata.h"
#include "core/source_coding.h"

namespace wt {

struct Picture {
  Bitmap pixels;
  PictureMetadata metadata;
  SourceCoding coding;
  // Notices about a picture that still loaded ("damaged JPEG data; the
  // missing part is filled"), for the user.
  std::vector<std::string> warnings;
};

}  // namespace wt

// A decoded picture: its pixels, what it carries beside them, and what its
// reader had to say about it.
#pragma once

#include <cstdint>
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
  // What the file holds beyond this one picture, which no output keeps: the
  // frames of an animation after the first, an icon's images besides the
  // one read.
  uint32_t other_frames = 0;
  uint32_t other_images = 0;
  // Parts of the pixels were missing from the file and filled in.
  bool filled_in = false;
};

}  // namespace wt

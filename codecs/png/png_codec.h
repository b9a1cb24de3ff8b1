// The PNG decoder and encoder, reachable only through the image store's
// decoder and encoder lists.
#pragma once

#include "image/image_decoder.h"
#include "image/image_encoder.h"

namespace wt {

// Each registers its record on the first call only.
void RegisterPngDecoder();
void RegisterPngEncoder();

// The records themselves, for a list that was emptied after the first
// registration (tests re-initialise the lists).
const ImageDecoder& PngDecoderRecord();
const ImageEncoder& PngEncoderRecord();

}  // namespace wt

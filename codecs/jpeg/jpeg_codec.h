// The JPEG decoder and encoder, reachable only through the image store's
// decoder and encoder lists.
#pragma once

#include <cstdint>

namespace wt {

// Each registers its record on the first call only and yields 1. The decoder
// goes before the PNG decoder, so that JPEG is probed first.
int RegisterJpegDecoder();
int RegisterJpegEncoder();

// How many pictures the decoder has finished from damaged data (cut short or
// corrupt), the missing part filled in by the library; such a picture still
// loads. Compare the count before and after a load.
uint32_t JpegDamagedPictures();

}  // namespace wt

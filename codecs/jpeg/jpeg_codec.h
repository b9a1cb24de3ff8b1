// The JPEG decoder and encoder, reachable only through the image store's
// decoder and encoder lists.
#pragma once

namespace wt {

// Each registers its record on the first call only and yields 1. The decoder
// goes before the PNG decoder, so that JPEG is probed first.
int RegisterJpegDecoder();
int RegisterJpegEncoder();

}  // namespace wt

// The JPEG decoder and encoder, reachable only through the image store's
// decoder and encoder lists.
#pragma once

namespace wt {

// Each registers its record on the first call only.
void RegisterJpegDecoder();
void RegisterJpegEncoder();

}  // namespace wt

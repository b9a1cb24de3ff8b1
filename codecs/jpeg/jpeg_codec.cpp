/*
 * Defines the JPEG codec's decoder and encoder registration entry points.
 */
#include "codecs/jpeg/jpeg_codec.h"

namespace wt {

void RegisterJpegDecoder() {}
void RegisterJpegEncoder() {}

}  // namespace wt

/*
 * Defines the PNG decoder and encoder registration functions, both with empty bodies.
 */
#include "codecs/png/png_codec.h"

namespace wt {

void RegisterPngDecoder() {}
void RegisterPngEncoder() {}

}  // namespace wt

// The JPEG decoder alone on arbitrary bytes: its probe, then the store's
// bitmap and its decode, as for a picture embedded in another file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codecs/jpeg/jpeg_codec.h"
#include "fuzz/fuzz_stream.h"
#include "image/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (wt::InitDecoderList(), wt::RegisterJpegDecoder() == 1);
  (void)registered;
  wt::fuzz::DecodeAsEmbeddedPicture(data, size);
  return 0;
}

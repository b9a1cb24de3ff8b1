// The PNG decoder alone on arbitrary bytes: its probe, then the store's
// bitmap and its decode, as for a picture embedded in another file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codecs/png/png_codec.h"
#include "fuzz/fuzz_stream.h"
#include "image/image_decoder.h"

#ifdef WHITETRIM_LIBFUZZER
#include "fuzz/png_chunk_crc.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// libFuzzer's own mutations, then, most of the time, the chunk CRCs mended:
// otherwise nearly every mutant would stop at libpng's CRC check. Every
// eighth mutant keeps its CRCs as they came out, for the check itself.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 8 != 0) wt::fuzz::MendPngChunkCrcs(data, size);
  return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (wt::InitDecoderList(), wt::RegisterPngDecoder(), true);
  (void)registered;
  wt::fuzz::DecodeAsEmbeddedPicture(data, size);
  return 0;
}

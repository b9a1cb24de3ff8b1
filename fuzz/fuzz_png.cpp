// The PNG decoder alone on arbitrary bytes, read all the way to its pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/png/png_codec.h"
#include "core/byte_source.h"
#include "fuzz/fuzz_support.h"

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
  const wt::MemorySource source(std::span<const uint8_t>(data, size));
  wt::fuzz::KeepPicture(wt::DecodePng(source, wt::fuzz::kFuzzLimits));
  return 0;
}

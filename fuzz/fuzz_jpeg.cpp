// The JPEG decoder alone on arbitrary bytes, read all the way to its pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/jpeg/jpeg_codec.h"
#include "core/byte_source.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wt::MemorySource source(std::span<const uint8_t>(data, size));
  wt::fuzz::KeepPicture(wt::DecodeJpeg(source, wt::fuzz::kFuzzLimits));
  return 0;
}

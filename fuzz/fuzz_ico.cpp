// The icon reader on arbitrary bytes, PNG entries through the PNG decoder
// as in the program.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/ico/ico_codec.h"
#include "core/byte_source.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wt::MemorySource source(std::span<const uint8_t>(data, size));
  wt::fuzz::KeepPicture(wt::DecodeIco(source, wt::fuzz::kFuzzLimits));
  return 0;
}

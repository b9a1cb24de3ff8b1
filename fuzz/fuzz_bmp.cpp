// The BMP reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "codecs/bmp/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto bitmap = wt::DecodeBmp({data, size})) wt::fuzz::Keep(wt::fuzz::TouchPixels(*bitmap));
  return 0;
}

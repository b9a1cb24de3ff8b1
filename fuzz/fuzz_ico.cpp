// The icon reader on arbitrary bytes, PNG entries through the registered
// decoders as in the program.
#include <cstddef>
#include <cstdint>

#include "app/trim_driver.h"
#include "fuzz/fuzz_support.h"
#include "codecs/ico/ico_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (wt::StartUp(), true);
  (void)started;
  if (auto icon = wt::DecodeIco({data, size})) wt::fuzz::Keep(wt::fuzz::TouchPixels(*icon));
  return 0;
}

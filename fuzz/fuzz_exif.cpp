// The EXIF reader on arbitrary bytes, both as PNG's eXIf holds a block and
// as JPEG's APP1 segment does (behind "Exif\0\0").
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/exif/exif_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const wt::ExifFacts block = wt::ReadExif(bytes);
  const wt::ExifFacts segment = wt::ReadExifSegment(bytes);
  wt::fuzz::Keep(block.orientation + block.resolution.x + block.resolution.y +
                 segment.orientation + segment.resolution.x);
  return 0;
}

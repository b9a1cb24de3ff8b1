#include "codecs/exif/exif_writer.h"

namespace wt {

std::vector<uint8_t> OrientationExif(uint8_t orientation) {
  if (orientation < 2 || orientation > 8) return {};
  return {
      'M', 'M', 0, 42, 0, 0, 0, 8,  // byte order, magic, IFD0 at offset 8
      0, 1,                         // one entry:
      0x01, 0x12, 0, 3, 0, 0, 0, 1,  // Orientation, SHORT, count 1,
      0, orientation, 0, 0,          // the value, left-justified
      0, 0, 0, 0,                    // no next directory
  };
}

std::vector<uint8_t> OrientationExifSegment(uint8_t orientation) {
  std::vector<uint8_t> block = OrientationExif(orientation);
  if (block.empty()) return block;
  const uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.begin(), std::begin(prefix), std::end(prefix));
  return block;
}

}  // namespace wt

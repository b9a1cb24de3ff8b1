// The EXIF block the trimmed picture gets: the orientation tag and nothing
// else, so no thumbnail, location or camera data of the source goes along.
#pragma once

#include <cstdint>
#include <vector>

namespace wt {

// A big-endian TIFF structure with one directory holding one entry,
// Orientation = `orientation` (2..8), as PNG's eXIf chunk takes it. Empty
// for any other orientation.
std::vector<uint8_t> OrientationExif(uint8_t orientation);

// The same behind "Exif\0\0", as a JPEG APP1 segment's payload.
std::vector<uint8_t> OrientationExifSegment(uint8_t orientation);

}  // namespace wt

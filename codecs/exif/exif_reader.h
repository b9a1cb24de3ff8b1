// Reads the little an EXIF block holds that the trimmed picture keeps: the
// orientation and the resolution of the first image directory (IFD0).
//
// The bytes are untrusted: every offset and count is checked against the
// block, either byte order is read, and an entry of the wrong type or count
// is ignored. Only IFD0 is read (no linked or nested directory is followed,
// so no loop can form); thumbnails, location, camera and date tags are never
// looked at.
#pragma once

#include <cstdint>
#include <span>

#include "core/picture_metadata.h"

namespace wt {

struct ExifFacts {
  uint8_t orientation = 0;  // 2..8; 0 when absent, 1 (as stored) or invalid
  // XResolution and YResolution rounded to whole numbers, in ResolutionUnit
  // (inches when the tag is absent, as TIFF has it; unit 1 gives an aspect).
  // None unless both are present and usable.
  Resolution resolution;
};

// `tiff`: the TIFF structure, starting at its byte-order mark ("II" or "MM"),
// as PNG's eXIf chunk holds it. A malformed block yields no facts.
ExifFacts ReadExif(std::span<const uint8_t> tiff);

// The same for a JPEG APP1 segment's payload, which starts "Exif\0\0"; no
// facts for any other APP1 (XMP, for one).
ExifFacts ReadExifSegment(std::span<const uint8_t> payload);

// True when the APP1 payload is an EXIF segment.
bool IsExifSegment(std::span<const uint8_t> payload);

}  // namespace wt

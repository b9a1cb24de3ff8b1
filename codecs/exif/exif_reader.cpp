#include "codecs/exif/exif_reader.h"

#include <cstring>

namespace wt {
namespace {

constexpr uint8_t kSegmentPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

constexpr uint16_t kTiffMagic = 42;
constexpr size_t kTiffHeaderSize = 8;
constexpr size_t kEntrySize = 12;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kXResolutionTag = 0x011A;
constexpr uint16_t kYResolutionTag = 0x011B;
constexpr uint16_t kResolutionUnitTag = 0x0128;

constexpr uint16_t kShortType = 3;
constexpr uint16_t kRationalType = 5;

// Reads numbers in the block's byte order; every read is bounds-checked.
class TiffBytes {
 public:
  TiffBytes(std::span<const uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // The caller has checked Holds(offset, 2) or Holds(offset, 4).
  uint16_t Get16(size_t offset) const {
    const uint8_t* p = bytes_.data() + offset;
    return big_endian_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                       : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  uint32_t Get32(size_t offset) const {
    const uint32_t first = Get16(offset);
    const uint32_t second = Get16(offset + 2);
    return big_endian_ ? first << 16 | second : second << 16 | first;
  }

 private:
  std::span<const uint8_t> bytes_;
  bool big_endian_;
};

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  size_t value_offset = 0;  // where the entry's 4-byte value field starts
};

// A SHORT held in the entry itself, or 0 when the entry is not one.
uint16_t ShortValue(const TiffBytes& tiff, const Entry& entry) {
  if (entry.type != kShortType || entry.count != 1) return 0;
  return tiff.Get16(entry.value_offset);
}

// A RATIONAL (stored at the offset the entry gives) rounded to a whole
// number, or 0 when the entry is not one, lies outside the block or has a
// zero denominator.
uint64_t RationalValue(const TiffBytes& tiff, const Entry& entry) {
  if (entry.type != kRationalType || entry.count != 1) return 0;
  const uint32_t offset = tiff.Get32(entry.value_offset);
  if (!tiff.Holds(offset, 8)) return 0;
  const uint64_t numerator = tiff.Get32(offset);
  const uint64_t denominator = tiff.Get32(offset + 4);
  if (denominator == 0) return 0;
  return (numerator + denominator / 2) / denominator;
}

Resolution::Unit UnitOf(uint16_t resolution_unit, bool present) {
  if (!present) return Resolution::Unit::kPerInch;
  switch (resolution_unit) {
    case 1:
      return Resolution::Unit::kAspect;
    case 2:
      return Resolution::Unit::kPerInch;
    case 3:
      return Resolution::Unit::kPerCentimetre;
    default:
      return Resolution::Unit::kNone;
  }
}

}  // namespace

ExifFacts ReadExif(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTiffHeaderSize) return {};
  bool big_endian = false;
  if (bytes[0] == 'M' && bytes[1] == 'M') {
    big_endian = true;
  } else if (!(bytes[0] == 'I' && bytes[1] == 'I')) {
    return {};
  }
  const TiffBytes tiff(bytes, big_endian);
  if (tiff.Get16(2) != kTiffMagic) return {};
  const uint32_t directory = tiff.Get32(4);
  if (!tiff.Holds(directory, 2)) return {};
  const uint16_t count = tiff.Get16(directory);
  // An entry count past the block's end means the directory is damaged:
  // none of it is trusted.
  if (!tiff.Holds(uint64_t{directory} + 2, uint64_t{count} * kEntrySize)) return {};

  ExifFacts facts;
  uint64_t x = 0;
  uint64_t y = 0;
  uint16_t unit = 0;
  bool unit_present = false;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = size_t{directory} + 2 + size_t{i} * kEntrySize;
    const Entry entry{tiff.Get16(at), tiff.Get16(at + 2), tiff.Get32(at + 4), at + 8};
    switch (entry.tag) {
      case kOrientationTag: {
        const uint16_t orientation = ShortValue(tiff, entry);
        if (orientation >= 2 && orientation <= 8) {
          facts.orientation = static_cast<uint8_t>(orientation);
        }
        break;
      }
      case kXResolutionTag:
        x = RationalValue(tiff, entry);
        break;
      case kYResolutionTag:
        y = RationalValue(tiff, entry);
        break;
      case kResolutionUnitTag:
        unit = ShortValue(tiff, entry);
        unit_present = true;
        break;
      default:
        break;
    }
  }
  facts.resolution = MakeResolution(UnitOf(unit, unit_present), x, y);
  return facts;
}

bool IsExifSegment(std::span<const uint8_t> payload) {
  return payload.size() >= sizeof kSegmentPrefix &&
         std::memcmp(payload.data(), kSegmentPrefix, sizeof kSegmentPrefix) == 0;
}

ExifFacts ReadExifSegment(std::span<const uint8_t> payload) {
  if (!IsExifSegment(payload)) return {};
  return ReadExif(payload.subspan(sizeof kSegmentPrefix));
}

}  // namespace wt

/*
 * Reads a JPEG's resolution, orientation and ICC profile from the header fields and saved
 * APP1/APP2 markers, and builds the segments that carry them back out. On reading,
 * KeepJpegMetadataSegments must run before jpeg_read_header and ReadJpegIccProfile after it.
 * ReadJpegMetadata then joins the two: JFIF density first, EXIF resolution only in its absence,
 * EXIF orientation, and the profile when IsCarriedIccProfile accepts it. On writing,
 * SetJpegDensity fills the compressor's JFIF fields, and JpegMetadataSegments lays out the
 * orientation APP1 followed by the ICC chunks. WriteJpegMetadata emits them in that order.
 */
#include "codecs/jpeg/jpeg_metadata.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_writer.h"

namespace wt {
namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;
// A segment's length field is 16 bits, so this save limit keeps every payload whole.
constexpr unsigned int kWholeSegment = 0xFFFF;

// libjpeg-turbo's split: a 14-byte "ICC_PROFILE" header in each segment and
// a one-byte segment count.
constexpr size_t kIccBytesPerSegment = 65533 - 14;
// The segment count is stored in one byte.
constexpr size_t kMaxIccSegments = 255;

// The first EXIF segment's facts; none when there is no EXIF segment.
ExifFacts ReadExifFacts(const jpeg_decompress_struct& decompressor) {
  // Saved markers are walked in file order; the first APP1 that IsExifSegment accepts is the only
  // one read, and APP1 segments of other kinds are passed over.
  for (jpeg_saved_marker_ptr m = decompressor.marker_list; m != nullptr; m = m->next) {
    const std::span<const uint8_t> payload(m->data, m->data_length);
    if (m->marker == kExifMarker && IsExifSegment(payload)) return ReadExifSegment(payload);
  }
  return {};
}

// JFIF's density; none when there is no JFIF segment, or it says nothing
// (aspect 1:1 or a zero value).
Resolution ReadJfifDensity(const jpeg_decompress_struct& decompressor) {
  if (!decompressor.saw_JFIF_marker) return {};
  const uint16_t x = decompressor.X_density;
  const uint16_t y = decompressor.Y_density;
  switch (decompressor.density_unit) {
    case 0:
      // Aspect with equal x and y means square pixels, which tells nothing about resolution.
      return x == y ? Resolution{} : MakeResolution(Resolution::Unit::kAspect, x, y);
    case 1:
      return MakeResolution(Resolution::Unit::kPerInch, x, y);
    case 2:
      return MakeResolution(Resolution::Unit::kPerCentimetre, x, y);
    // Unit codes other than 0, 1 and 2 are ignored.
    default:
      return {};
  }
}

}  // namespace

void KeepJpegMetadataSegments(jpeg_decompress_struct* decompressor) {
  jpeg_save_markers(decompressor, kExifMarker, kWholeSegment);
  jpeg_save_markers(decompressor, kIccMarker, kWholeSegment);
}

void ReadJpegIccProfile(jpeg_decompress_struct* decompressor, JpegIccProfile* profile) {
  JOCTET* bytes = nullptr;
  unsigned int size = 0;
  // The library allocates the joined profile with malloc, so ownership goes to a unique_ptr that
  // releases it with std::free.
  if (jpeg_read_icc_profile(decompressor, &bytes, &size)) {
    profile->bytes.reset(bytes);
    profile->size = size;
  }
}

PictureMetadata ReadJpegMetadata(const jpeg_decompress_struct& decompressor,
                                 const JpegIccProfile& profile) {
  PictureMetadata metadata;
  const ExifFacts exif = ReadExifFacts(decompressor);
  metadata.resolution = ReadJfifDensity(decompressor);
  // JFIF wins whenever it gave a unit; EXIF's resolution only fills the gap.
  if (metadata.resolution.unit == Resolution::Unit::kNone) metadata.resolution = exif.resolution;
  metadata.orientation = exif.orientation;
  // The size is used only alongside a non-null pointer, so a missing profile becomes an empty
  // span.
  const std::span<const uint8_t> icc(profile.bytes.get(), profile.bytes ? profile.size : 0);
  if (IsCarriedIccProfile(icc)) metadata.icc_profile.assign(icc.begin(), icc.end());
  return metadata;
}

void SetJpegDensity(jpeg_compress_struct* compressor, const Resolution& resolution) {
  JfifDensity density;
  if (!JfifDensityOf(resolution, &density)) return;
  compressor->density_unit = density.unit;
  compressor->X_density = density.x;
  compressor->Y_density = density.y;
}

bool FitsJpegIccSegments(size_t size) {
  // Zero is refused so no empty APP2 segments are written; the upper bound is 65519 × 255 =
  // 16,707,345 bytes.
  return size > 0 && size <= kIccBytesPerSegment * kMaxIccSegments;
}

std::vector<JpegSegment> JpegMetadataSegments(const PictureMetadata& metadata) {
  std::vector<JpegSegment> segments;
  // Orientation comes first, then the profile; when OrientationExifSegment yields nothing, no APP1
  // is written.
  std::vector<uint8_t> exif = OrientationExifSegment(metadata.orientation);
  if (!exif.empty()) segments.push_back({kExifMarker, std::move(exif)});
  const std::vector<uint8_t>& icc = metadata.icc_profile;
  if (!FitsJpegIccSegments(icc.size())) return segments;
  static constexpr uint8_t kIccName[] = "ICC_PROFILE";  // with its NUL: 12 bytes
  // Ceiling division: a 70000-byte profile gives (70000 + 65518) / 65519 = 2 segments, of 65519
  // and 4481 bytes.
  const size_t count = (icc.size() + kIccBytesPerSegment - 1) / kIccBytesPerSegment;
  for (size_t i = 0; i < count; ++i) {
    const size_t start = i * kIccBytesPerSegment;
    const size_t length = std::min(kIccBytesPerSegment, icc.size() - start);
    JpegSegment segment{kIccMarker, {}};
    // 12 name bytes, the sequence number, the count and the chunk.
    segment.payload.reserve(sizeof kIccName + 2 + length);
    segment.payload.assign(kIccName, kIccName + sizeof kIccName);
    segment.payload.push_back(static_cast<uint8_t>(i + 1));  // numbered from 1
    // The count fits a byte because FitsJpegIccSegments capped it at 255 segments.
    segment.payload.push_back(static_cast<uint8_t>(count));
    segment.payload.insert(segment.payload.end(), icc.begin() + static_cast<ptrdiff_t>(start),
                           icc.begin() + static_cast<ptrdiff_t>(start + length));
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::vector<uint8_t> JfifSegmentPayload(const Resolution& resolution) {
  JfifDensity density;  // the library's default: aspect 1:1
  // A resolution JFIF cannot hold falls back to the default here, matching SetJpegDensity, which
  // leaves the library's default in place.
  if (!JfifDensityOf(resolution, &density)) density = JfifDensity{};
  // 14 bytes: the NUL-ended identifier, version, unit at index 7, X then Y density big-endian at 8
  // to 11, and a 0 × 0 thumbnail size.
  return {'J',
          'F',
          'I',
          'F',
          0,
          1,  // version 1.01
          1,
          density.unit,
          static_cast<uint8_t>(density.x >> 8),
          static_cast<uint8_t>(density.x),
          static_cast<uint8_t>(density.y >> 8),
          static_cast<uint8_t>(density.y),
          0,  // no thumbnail
          0};
}

void WriteJpegMetadata(jpeg_compress_struct* compressor,
                       const std::vector<JpegSegment>& segments) {
  for (const JpegSegment& segment : segments) {
    // Payloads built by JpegMetadataSegments are at most 14 + 65519 bytes, so the cast to unsigned
    // loses nothing.
    jpeg_write_marker(compressor, segment.marker, segment.payload.data(),
                      static_cast<unsigned int>(segment.payload.size()));
  }
}

}  // namespace wt

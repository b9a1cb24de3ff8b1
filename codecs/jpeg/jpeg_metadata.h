// What a JPEG carries beside its pixels: the JFIF density (or, where JFIF
// says nothing, EXIF's resolution), the ICC profile of the APP2 segments and
// the EXIF orientation of APP1; and the same written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/picture_metadata.h"

struct jpeg_decompress_struct;
struct jpeg_compress_struct;

namespace wt {

// The APP1 and APP2 segments are what jpeg_read_header has to keep for
// ReadJpegMetadata: call before it.
void KeepJpegMetadataSegments(jpeg_decompress_struct* decompressor);

// The ICC profile the APP2 segments hold, joined in sequence by the library,
// or null when there is none or the segments are out of sequence or missing
// (the library warns about those). Call after jpeg_read_header, inside the
// recovery point: the library may jump when memory is short.
struct FreeDeleter {
  void operator()(void* bytes) const { std::free(bytes); }
};
struct JpegIccProfile {
  std::unique_ptr<uint8_t, FreeDeleter> bytes;
  unsigned int size = 0;
};
void ReadJpegIccProfile(jpeg_decompress_struct* decompressor, JpegIccProfile* profile);

// Gathers what the header told: calls nothing that can jump, so it runs
// outside the recovery point. The profile is kept only when it is an RGB one.
PictureMetadata ReadJpegMetadata(const jpeg_decompress_struct& decompressor,
                                 const JpegIccProfile& profile);

// Sets the JFIF density; call after jpeg_set_defaults. A resolution that
// does not fit JFIF's fields leaves the library's default (aspect 1:1).
void SetJpegDensity(jpeg_compress_struct* compressor, const Resolution& resolution);

// True when jpeg_write_icc_profile can hold a profile of that size: at most
// 255 segments of 65519 bytes.
bool FitsJpegIccSegments(size_t size);

// One marker segment: the marker code (JPEG_APP0 + n) and its payload.
struct JpegSegment {
  int marker = 0;
  std::vector<uint8_t> payload;
};

// The segments a written JPEG carries after its JFIF header: an APP1
// holding only the orientation (none for the normal one), then the ICC
// profile in APP2 segments split as libjpeg splits them (none when there is
// no profile or it does not fit). Every JPEG writer puts exactly these.
std::vector<JpegSegment> JpegMetadataSegments(const PictureMetadata& metadata);

// The JFIF APP0 payload the library writes for the density SetJpegDensity
// sets (version 1.01, no thumbnail).
std::vector<uint8_t> JfifSegmentPayload(const Resolution& resolution);

// Writes the segments; call after jpeg_start_compress, before the first
// scanline.
void WriteJpegMetadata(jpeg_compress_struct* compressor,
                       const std::vector<JpegSegment>& segments);

}  // namespace wt

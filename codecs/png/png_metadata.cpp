/*
 * Moves picture metadata between libpng's info structure and PictureMetadata: pHYs becomes a
 * resolution, iCCP a profile, eXIf an orientation, and sRGB, gAMA and cHRM are kept as
 * PngColourChunks. Reading takes whatever chunks libpng has already stored in the info structure.
 * Writing sets the same chunks back on an info structure, and SetPngMetadata can take an Exif
 * block supplied apart from the metadata.
 */
#include "codecs/png/png_metadata.h"

#include <png.h>

#include "codecs/exif/exif_reader.h"

namespace wt {
namespace {

Resolution ReadPhys(png_const_structrp png, png_const_inforp info) {
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = 0;
  // png_get_pHYs returns 0 when the chunk is absent; an empty Resolution then stands for none.
  if (png_get_pHYs(png, info, &x, &y, &unit) == 0) return {};
  switch (unit) {
    case PNG_RESOLUTION_METER:
      return MakeResolution(Resolution::Unit::kPerMetre, x, y);
    // With the unit unknown, the two values give only the pixels' aspect ratio.
    case PNG_RESOLUTION_UNKNOWN:
      return MakeResolution(Resolution::Unit::kAspect, x, y);
    // Any other unit value is dropped rather than guessed.
    default:
      return {};
  }
}

std::vector<uint8_t> ReadIccp(png_const_structrp png, png_inforp info) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 size = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &size) == 0 ||
      profile == nullptr || !IsCarriedIccProfile({profile, size})) {
    return {};
  }
  // The bytes are copied because the buffer belongs to libpng's info structure.
  return {profile, profile + size};
}

PngColourChunks ReadColourChunks(png_const_structrp png, png_const_inforp info) {
  PngColourChunks chunks;
  chunks.has_srgb = png_get_sRGB(png, info, &chunks.srgb_intent) != 0;
  png_fixed_point gamma = 0;
  // libpng's fixed point is the gamma times 100000, so 1/2.2 is 45455.
  chunks.has_gamma = png_get_gAMA_fixed(png, info, &gamma) != 0;
  chunks.gamma = gamma;
  auto& c = chunks.chromaticities;
  chunks.has_chromaticities =
      png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
  return chunks;
}

uint8_t ReadOrientation(png_const_structrp png, png_const_inforp info) {
  png_uint_32 size = 0;
  png_bytep exif = nullptr;
  // Without an eXIf chunk the orientation is 0.
  if (png_get_eXIf_1(png, info, &size, &exif) == 0 || exif == nullptr) return 0;
  return ReadExif({exif, size}).orientation;
}

void SetPhys(png_structrp png, png_inforp info, const Resolution& resolution) {
  uint32_t x = 0;
  uint32_t y = 0;
  // A resolution that converts to pixels per metre is written that way. Otherwise only an aspect
  // ratio whose values fit PNG's 31-bit fields is written, and anything else writes no pHYs.
  if (PixelsPerMetreOf(resolution, &x, &y)) {
    png_set_pHYs(png, info, x, y, PNG_RESOLUTION_METER);
  } else if (resolution.unit == Resolution::Unit::kAspect &&
             resolution.x <= PNG_UINT_31_MAX && resolution.y <= PNG_UINT_31_MAX) {
    png_set_pHYs(png, info, resolution.x, resolution.y, PNG_RESOLUTION_UNKNOWN);
  }
}

// sRGB stands for gAMA and cHRM: libpng reports both alongside it, derived,
// so they are written only where no sRGB is in play.
void SetColourChunks(png_structrp png, png_inforp info, const PictureMetadata& metadata) {
  const PngColourChunks& chunks = metadata.png_colour;
  if (chunks.has_srgb) {
    // With an ICC profile no sRGB is written, since PNG's rules keep sRGB and iCCP apart.
    if (metadata.icc_profile.empty()) png_set_sRGB(png, info, chunks.srgb_intent);
    // Returning here also leaves out gAMA and cHRM, whether or not a profile is written.
    return;
  }
  if (chunks.has_gamma) png_set_gAMA_fixed(png, info, chunks.gamma);
  if (chunks.has_chromaticities) {
    const auto& c = chunks.chromaticities;
    png_set_cHRM_fixed(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
}

}  // namespace

PictureMetadata ReadPngMetadata(const png_struct_def* png, png_info_def* info) {
  PictureMetadata metadata;
  metadata.resolution = ReadPhys(png, info);
  metadata.icc_profile = ReadIccp(png, info);
  metadata.png_colour = ReadColourChunks(png, info);
  metadata.orientation = ReadOrientation(png, info);
  return metadata;
}

void SetPngMetadata(png_struct_def* png, png_info_def* info,
                    const PictureMetadata& metadata, std::span<const uint8_t> exif) {
  // A value libpng refuses (a profile it does not accept, a gamma out of
  // range) becomes a warning, which the handlers drop, and is not written.
  png_set_benign_errors(png, 1);
  SetPhys(png, info, metadata.resolution);
  if (!metadata.icc_profile.empty()) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                 metadata.icc_profile.data(),
                 static_cast<png_uint_32>(metadata.icc_profile.size()));
  }
  SetColourChunks(png, info, metadata);
  // An empty block writes no eXIf chunk.
  if (!exif.empty()) {
    // libpng copies the block.
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                   const_cast<png_bytep>(exif.data()));
  }
}

}  // namespace wt

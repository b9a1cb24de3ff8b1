// What a picture carries beside its pixels and the trimmed picture keeps:
// its resolution, its RGB colour profile, PNG's colour-space chunks and its
// orientation. Readers fill a PictureMetadata when they load a picture, the
// image table keeps it with the picture, the trim hands it on unchanged (a
// crop changes neither pixel pitch nor colours) and each writer puts what its
// format can hold in that format's own field. Nothing else is carried:
// thumbnails, location, camera, dates and texts stay behind.
//
// Everything here is plain data: no codec library is named, and every value
// is checked by whoever fills it, so a writer may rely on the rules below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wt {

// A resolution as the source stated it. x and y are both positive unless the
// unit is kNone. kAspect gives only the pixels' shape (x wide to y high).
struct Resolution {
  enum class Unit : uint8_t { kNone, kAspect, kPerInch, kPerCentimetre, kPerMetre };
  Unit unit = Unit::kNone;
  uint32_t x = 0;
  uint32_t y = 0;

  bool operator==(const Resolution&) const = default;
};

// A resolution of that unit, or none when either value is 0 or the unit is
// kNone: a density of 0 says nothing.
Resolution MakeResolution(Resolution::Unit unit, uint64_t x, uint64_t y);

// Pixels per metre on each axis, for PNG's pHYs and BMP's header. False for
// an aspect only, no resolution, or a value above 2^31 - 1 (the largest both
// formats hold).
bool PixelsPerMetreOf(const Resolution& resolution, uint32_t* x, uint32_t* y);

// JFIF's density fields. Unit 0 is an aspect only, 1 dots per inch, 2 dots
// per centimetre.
struct JfifDensity {
  uint8_t unit = 0;
  uint16_t x = 1;
  uint16_t y = 1;
};
// Per inch and per centimetre as they are; per metre as dots per inch when
// both values are what a whole number of dpi gives in pixels per metre (PNG
// stores 300 dpi as 11811), else as dots per centimetre; an aspect reduced to
// its lowest terms. False when there is nothing to write or a value does not
// fit 16 bits (never wrapped).
bool JfifDensityOf(const Resolution& resolution, JfifDensity* density);

// PNG's sRGB, gAMA and cHRM, as libpng validated them (gamma and the
// chromaticities in PNG's fixed point, times 100000).
struct PngColourChunks {
  bool has_srgb = false;
  int srgb_intent = 0;
  bool has_gamma = false;
  int32_t gamma = 0;
  bool has_chromaticities = false;
  // white x, y, red x, y, green x, y, blue x, y
  std::array<int32_t, 8> chromaticities{};

  bool operator==(const PngColourChunks&) const = default;
};

// Profiles above this size are dropped.
inline constexpr size_t kMaxIccProfileSize = size_t{16} << 20;

// True for an ICC profile the output may carry: at least a whole header,
// at most kMaxIccProfileSize bytes, the header's own size equal to the bytes
// given, and RGB as the header's colour space (the output is always RGB, so
// a grey or CMYK profile would describe its colours wrongly).
bool IsCarriedIccProfile(std::span<const uint8_t> profile);

struct PictureMetadata {
  Resolution resolution;
  std::vector<uint8_t> icc_profile;  // empty, or IsCarriedIccProfile
  PngColourChunks png_colour;
  uint8_t orientation = 0;  // EXIF orientation 2..8; 0 when none is carried

  bool operator==(const PictureMetadata&) const = default;
};

}  // namespace wt

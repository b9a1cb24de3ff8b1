/*
 * Converts a stated Resolution into the units PNG, BMP and JFIF store, and checks an ICC profile's
 * header. Densities are widened to 64 bits before scaling, so that a value up to 2^32 - 1 times
 * 10000 or 100 cannot overflow. Each result is range-checked before it is narrowed, and a value
 * that is out of range gives false rather than a wrapped number.
 */
#include "core/picture_metadata.h"

#include <cstring>
#include <limits>
#include <numeric>

namespace wt {
namespace {

constexpr uint64_t kMaxPerMetre = std::numeric_limits<int32_t>::max();
constexpr uint64_t kMaxJfifValue = std::numeric_limits<uint16_t>::max();

// An inch is 0.0254 m: n per inch is n × 10000 / 254 per metre.
uint64_t InchToMetre(uint64_t per_inch) { return (per_inch * 10000 + 127) / 254; }
// Both conversions round to nearest: 11811 per metre is (11811 × 254 + 5000) / 10000 = 300 dpi.
uint64_t MetreToInch(uint64_t per_metre) { return (per_metre * 254 + 5000) / 10000; }

// Whole only when the round trip comes back exactly. 11811 gives 300 dpi and InchToMetre(300) =
// 11811, so it is whole. 4000 gives 102 dpi, but 102 dpi gives 4016 per metre, so it is not.
bool IsWholeDpi(uint64_t per_metre) {
  const uint64_t dpi = MetreToInch(per_metre);
  return dpi > 0 && InchToMetre(dpi) == per_metre;
}

uint32_t ReadBig32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Resolution MakeResolution(Resolution::Unit unit, uint64_t x, uint64_t y) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // Values above 32 bits are refused, not truncated, so the stored x and y are always the values
  // given.
  if (unit == Resolution::Unit::kNone || x == 0 || y == 0 || x > kMax || y > kMax) {
    return {};
  }
  return {unit, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

bool PixelsPerMetreOf(const Resolution& resolution, uint32_t* x, uint32_t* y) {
  uint64_t px = resolution.x;
  uint64_t py = resolution.y;
  switch (resolution.unit) {
    case Resolution::Unit::kPerInch:
      px = InchToMetre(px);
      py = InchToMetre(py);
      break;
    case Resolution::Unit::kPerCentimetre:
      px *= 100;
      py *= 100;
      break;
    case Resolution::Unit::kPerMetre:
      break;
    default:
      return false;
  }
  // Zero can come only from rounding a tiny per-inch value, for example 1 dpi gives (10000 + 127)
  // / 254 = 39 per metre, and 0 dpi would give 0.
  if (px == 0 || py == 0 || px > kMaxPerMetre || py > kMaxPerMetre) return false;
  *x = static_cast<uint32_t>(px);
  *y = static_cast<uint32_t>(py);
  return true;
}

bool JfifDensityOf(const Resolution& resolution, JfifDensity* density) {
  uint64_t x = resolution.x;
  uint64_t y = resolution.y;
  uint8_t unit = 0;
  switch (resolution.unit) {
    case Resolution::Unit::kAspect: {
      // Positive x and y keep the gcd nonzero. An aspect of 1920:1080 is stored as 16:9, so that
      // it fits the 16-bit fields more often.
      const uint64_t divisor = std::gcd(x, y);
      x /= divisor;
      y /= divisor;
      break;
    }
    case Resolution::Unit::kPerInch:
      unit = 1;
      break;
    case Resolution::Unit::kPerCentimetre:
      unit = 2;
      break;
    case Resolution::Unit::kPerMetre:
      if (IsWholeDpi(x) && IsWholeDpi(y)) {
        unit = 1;
        x = MetreToInch(x);
        y = MetreToInch(y);
      } else {
        unit = 2;
        x = (x + 50) / 100;
        y = (y + 50) / 100;
      }
      break;
    case Resolution::Unit::kNone:
      return false;
  }
  // A per-metre value below 50 rounds to 0 per centimetre and is refused here.
  if (x == 0 || y == 0 || x > kMaxJfifValue || y > kMaxJfifValue) return false;
  *density = {unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  return true;
}

bool IsCarriedIccProfile(std::span<const uint8_t> profile) {
  constexpr size_t kHeaderSize = 128;
  if (profile.size() < kHeaderSize || profile.size() > kMaxIccProfileSize) return false;
  // ICC stores the profile's size big-endian in its first four bytes and its colour-space
  // signature at byte 16. Both are within the 128-byte header that was checked above.
  return ReadBig32(profile.data()) == profile.size() &&
         std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

}  // namespace wt

/*
 * Tests resolution handling, which keeps zero, unitless or oversized input out, converts to pixels
 * per metre and to JFIF density with worked values, and tests which ICC profiles are carried:
 * whole RGB ones within the size limit.
 */
#include "core/picture_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/icc_test_profile.h"

namespace wt {
namespace {

using Unit = Resolution::Unit;

TEST(ResolutionTest, ZeroSaysNothing) {
  // A zero axis, no unit, or a value past 32 bits gives an empty Resolution.
  EXPECT_EQ(MakeResolution(Unit::kPerInch, 0, 300), Resolution{});
  EXPECT_EQ(MakeResolution(Unit::kPerInch, 300, 0), Resolution{});
  EXPECT_EQ(MakeResolution(Unit::kNone, 300, 300), Resolution{});
  EXPECT_EQ(MakeResolution(Unit::kPerInch, 1ull << 32, 300), Resolution{});
  EXPECT_EQ(MakeResolution(Unit::kPerInch, 300, 72), (Resolution{Unit::kPerInch, 300, 72}));
}

// Each output format's fields, from each unit; a value that does not fit is
// dropped, never wrapped.
TEST(ResolutionTest, ConvertsToEachFormatsFields) {
  struct Case {
    Resolution in;
    bool per_metre;
    uint32_t px, py;
    bool jfif;
    JfifDensity density;
  };
  // 300 per inch is 300 / 0.0254 = 11811.02, giving 11811, and 150 is 5905.5, giving 5906. 70000
  // per inch does not fit JFIF's 16-bit density. 30 per metre is 0.3 per centimetre, which JFIF
  // cannot hold. An aspect of 4:2 is given as 2:1 with unit 0.
  const Case cases[] = {
      {{Unit::kPerInch, 300, 150}, true, 11811, 5906, true, {1, 300, 150}},
      {{Unit::kPerInch, 72, 72}, true, 2835, 2835, true, {1, 72, 72}},
      {{Unit::kPerInch, 70000, 72}, true, 2755906, 2835, false, {}},
      {{Unit::kPerCentimetre, 40, 20}, true, 4000, 2000, true, {2, 40, 20}},
      {{Unit::kPerMetre, 11811, 2835}, true, 11811, 2835, true, {1, 300, 72}},
      {{Unit::kPerMetre, 5003, 5003}, true, 5003, 5003, true, {2, 50, 50}},
      {{Unit::kPerMetre, 11812, 11812}, true, 11812, 11812, true, {2, 118, 118}},
      {{Unit::kPerMetre, 30, 30}, true, 30, 30, false, {}},              // 0.3 per cm
      {{Unit::kPerMetre, 7000000, 7000000}, true, 7000000, 7000000, false, {}},
      {{Unit::kPerMetre, 0x80000000u, 1}, false, 0, 0, false, {}},
      {{Unit::kPerCentimetre, 30000000, 1}, false, 0, 0, false, {}},
      {{Unit::kAspect, 4, 2}, false, 0, 0, true, {0, 2, 1}},
      {{Unit::kAspect, 65536, 3}, false, 0, 0, false, {}},
      {{}, false, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    // The trace names the unit and x of the failing case.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.in.unit)) + " " + std::to_string(c.in.x));
    uint32_t x = 0, y = 0;
    EXPECT_EQ(PixelsPerMetreOf(c.in, &x, &y), c.per_metre);
    if (c.per_metre) {
      EXPECT_EQ(x, c.px);
      EXPECT_EQ(y, c.py);
    }
    JfifDensity density;
    EXPECT_EQ(JfifDensityOf(c.in, &density), c.jfif);
    if (c.jfif) {
      EXPECT_EQ(density.unit, c.density.unit);
      EXPECT_EQ(density.x, c.density.x);
      EXPECT_EQ(density.y, c.density.y);
    }
  }
}

TEST(IccProfileTest, OnlyWholeRgbProfilesWithinTheLimitAreCarried) {
  using testing::MakeIccProfile;
  EXPECT_TRUE(IsCarriedIccProfile(MakeIccProfile("RGB ")));
  // A profile of exactly kMaxIccProfileSize bytes is carried, and one byte more is not.
  EXPECT_TRUE(IsCarriedIccProfile(MakeIccProfile("RGB ", kMaxIccProfileSize)));
  EXPECT_FALSE(IsCarriedIccProfile(MakeIccProfile("RGB ", kMaxIccProfileSize + 1)));
  // Only the RGB colour space is carried; grey and CMYK are not.
  EXPECT_FALSE(IsCarriedIccProfile(MakeIccProfile("GRAY")));
  EXPECT_FALSE(IsCarriedIccProfile(MakeIccProfile("CMYK")));
  std::vector<uint8_t> cut = MakeIccProfile("RGB ", 400);
  cut.resize(300);  // the header still says 400
  EXPECT_FALSE(IsCarriedIccProfile(cut));
  // 100 bytes is shorter than the 128-byte ICC header.
  cut.resize(100);
  EXPECT_FALSE(IsCarriedIccProfile(cut));
  EXPECT_FALSE(IsCarriedIccProfile({}));
}

}  // namespace
}  // namespace wt

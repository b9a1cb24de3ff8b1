// The values the options take, read from their text exactly: nothing but
// the forms the help lists is accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bitmap.h"
#include "trim/margin_rule.h"

namespace wt {

// A whole number from 0 to 255, decimal digits only ("-1", "+3", "0x10",
// "5%" and "" are not).
std::optional<uint8_t> ToleranceOf(std::string_view text);

// A whole number of pixels from 0 to 2^31 - 1, decimal digits only.
std::optional<int32_t> KeptMarginOf(std::string_view text);

// What -b names: an opaque colour, transparency, or the picture's corners.
struct BackgroundChoice {
  bool automatic = false;
  MarginRule::Kind kind = MarginRule::Kind::kColour;
  Colour colour = kWhite;  // kColour only
};

// "white", "black", "#rrggbb" (hex digits in any case), "transparent" or
// "auto"; the names in any case.
std::optional<BackgroundChoice> BackgroundOf(std::string_view text);

}  // namespace wt

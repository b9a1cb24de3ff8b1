/*
 * Parses option texts into values: numbers through DecimalOf, and background names and colours
 * through Lowercase and HexColourOf. Anything else yields an empty optional.
 */
#include "app/option_values.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace wt {
namespace {

// The number the text's decimal digits make, when that is all it holds and
// the number is at most `largest`.
std::optional<uint32_t> DecimalOf(std::string_view text, uint32_t largest) {
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint32_t value = 0;
  // After the digit check, only overflow can fail here: '99999999999' is out of range for
  // uint32_t. A value above largest fails as well.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > largest) {
    return std::nullopt;
  }
  return value;
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Accepts only lower-case letters, because HexColourOf receives text that Lowercase has already
// lowered.
std::optional<uint8_t> HexDigitOf(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// "#rrggbb", already in lower case.
std::optional<Colour> HexColourOf(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<uint8_t> high = HexDigitOf(text[1 + 2 * i]);
    const std::optional<uint8_t> low = HexDigitOf(text[2 + 2 * i]);
    if (!high || !low) return std::nullopt;
    // '#ff8000' gives 255, 128 and 0.
    channels[i] = static_cast<uint8_t>(*high * 16 + *low);
  }
  return MakeColour(channels[0], channels[1], channels[2]);
}

}  // namespace

std::optional<uint8_t> ToleranceOf(std::string_view text) {
  const std::optional<uint32_t> value = DecimalOf(text, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

std::optional<int32_t> KeptMarginOf(std::string_view text) {
  // With INT32_MAX as the bound, the cast to int32_t cannot change the value.
  const std::optional<uint32_t> value = DecimalOf(text, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<BackgroundChoice> BackgroundOf(std::string_view text) {
  const std::string name = Lowercase(text);
  BackgroundChoice choice;
  // The default choice is already the opaque colour white.
  if (name == "white") return choice;
  if (name == "auto") {
    choice.automatic = true;
    return choice;
  }
  if (name == "transparent") {
    choice.kind = MarginRule::Kind::kTransparent;
    return choice;
  }
  if (name == "black") {
    choice.colour = MakeColour(0, 0, 0);
    return choice;
  }
  if (const std::optional<Colour> colour = HexColourOf(name)) {
    choice.colour = *colour;
    return choice;
  }
  return std::nullopt;
}

}  // namespace wt

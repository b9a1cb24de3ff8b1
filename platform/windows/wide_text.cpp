/*
 * Converts between UTF-8 and UTF-16 without failing on any input. WideOf reads one code point at a
 * time with DecodeAt and splits each above U+FFFF into a surrogate pair. Utf8Of joins well-formed
 * pairs and hands every other unit, lone surrogates included, to AppendUtf8. DecodeAt accepts the
 * three-byte forms of D800–DFFF, so such a lone unit comes back unchanged.
 */
#include "platform/windows/wide_text.h"

#include <cstdint>

namespace wt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at text[*at] and moves past it; a byte that starts
// no well-formed sequence gives kReplacement and is passed alone.
char32_t DecodeAt(std::string_view text, size_t* at) {
  // Bytes are read unsigned so the comparisons with 0x80 and above hold where char is signed.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  }
  // Leads 0x80–0xC1 and 0xF5–0xFF leave length 0, and a sequence cut short by the text's end fails
  // here too; either way only the lead is consumed.
  if (length == 0 || text.size() - *at < length) {
    ++*at;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(*at + i);
    // A bad continuation consumes just the lead, so that byte is decoded afresh as the next lead.
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 gives 0, below the minimum 0x800 (overlong); F4 90 80 80 gives 0x110000, past the
  // last code point.
  if (value < minimum || value > 0x10FFFF) {
    ++*at;
    return kReplacement;
  }
  *at += length;
  return value;
}

void AppendUtf8(char32_t value, std::string* out) {
  if (value < 0x80) {
    *out += static_cast<char>(value);
  } else if (value < 0x800) {
    *out += static_cast<char>(0xC0 | (value >> 6));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out += static_cast<char>(0xE0 | (value >> 12));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (value >> 18));
    *out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring WideOf(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const char32_t value = DecodeAt(text, &at);
    if (value >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its top ten bits 0x3D give D83D, its low ten 0x200 give
      // DE00.
      wide += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(value);
    }
  }
  return wide;
}

std::string Utf8Of(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Through uint16_t so a wchar_t unit never sign-extends.
    const char32_t unit = static_cast<uint16_t>(text[i]);
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<uint16_t>(text[i + 1]))) {
      const char32_t low = static_cast<uint16_t>(text[++i]);
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
    } else {
      AppendUtf8(unit, &out);
    }
  }
  return out;
}

}  // namespace wt

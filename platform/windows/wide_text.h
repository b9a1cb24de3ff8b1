// Texts at the Windows system calls: the program holds UTF-8, the system
// takes and gives UTF-16.
//
// A Windows file name may hold a lone surrogate, which no UTF-8 text can
// carry; such a unit is encoded like any other code point (the "WTF-8"
// form), so that every name the system gives comes back to it unchanged.
#pragma once

#include <string>
#include <string_view>

namespace wt {

// UTF-16 of a UTF-8 text; each byte that belongs to no well-formed sequence
// (the surrogates' own three-byte forms count as well formed) becomes U+FFFD.
std::wstring WideOf(std::string_view text);
// UTF-8 of a UTF-16 text; a lone surrogate keeps its three-byte form.
std::string Utf8Of(std::wstring_view text);

}  // namespace wt

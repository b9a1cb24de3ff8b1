// Taking a picture's path apart, as plain bytes: both the slash and the
// backslash separate, a leading double quote is skipped, and a double quote
// or a bar ends some of the parts. Nothing asks the file system. An absent
// text (a default string_view) counts as the empty text.
#pragma once

#include <string>
#include <string_view>

namespace wt {

// The text after the last dot when the last of dot, slash and backslash is
// a dot, up to the first double quote after it; else empty.
std::string FileExtensionOf(std::string_view path);
// From the start (after a leading double quote) to just after the last
// separator before the first "|" (or the end); empty when there is none.
std::string DirectoryPartOf(std::string_view path);
// After the last separator anywhere (else from the start, after a leading
// double quote) up to the first double quote that follows.
std::string FileNamePartOf(std::string_view path);
// A copy with 0x41..0x5A and 0xC0..0xDE raised by 0x20; no locale.
std::string LowerCaseOf(std::string_view text);
// Byte-for-byte equality; the empty and the absent text are equal.
bool TextEquals(std::string_view a, std::string_view b);

}  // namespace wt

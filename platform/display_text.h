// Texts made fit to be shown by the toolkit of the dialog module.
#pragma once

#include <string>
#include <string_view>

namespace wt {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when there is none (overlong forms, surrogates and values past U+10FFFF
// are not well formed). `text` is not empty.
size_t Utf8SequenceLength(std::string_view text);

// The text as valid UTF-8 for a label or a title: each byte that does not
// belong to a well-formed UTF-8 sequence becomes U+FFFD, and each CR LF pair
// or lone CR becomes one LF, so a line break shows as one and the CR leaves
// no glyph. A tab stays a tab.
std::string DisplayTextOf(std::string_view text);

}  // namespace wt

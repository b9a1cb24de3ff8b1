// The texts AskOpenFileName prepares for the open-file dialog.
#pragma once

#include <cstddef>
#include <memory>

namespace wt {

// The filter list: a copy of the pattern (null counts as empty) in a
// zero-filled block two bytes longer, every "|" replaced by a zero byte, so
// "d|p" becomes "d\0p\0\0". Null when the block cannot be had.
std::unique_ptr<char[]> MakeFilterText(const char* pattern);

// Splits the default file at its last backslash after the first byte: the
// text before it is the initial directory (returned, in a zero-filled block
// two bytes longer than the default file), the text after it goes into
// `file` (of `file_size` bytes). Without such a backslash the whole default
// file goes into `file` and the initial directory is empty. A name that
// IsValidFileName refuses, or that does not fit, leaves `file` empty. Null
// when the block cannot be had. `default_file` must not be null.
std::unique_ptr<char[]> SplitDefaultFile(const char* default_file, char* file,
                                         size_t file_size);

}  // namespace wt

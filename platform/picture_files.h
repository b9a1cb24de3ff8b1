// Opening a picture for reading.
//
// Only a regular file (after following links) is a picture. A FIFO, socket,
// device or folder is refused at once: the open itself does not wait for a
// writer, and the check is made on what was opened, not on the name.
#pragma once

#include <cstdio>

namespace wt {

// A read-only descriptor of the regular file at `path` (blocking reads,
// closed on exec), or -1 when it is absent, unreadable or not a regular file.
int OpenPictureFile(const char* path);

// The same as a stdio stream ("rb"), or null.
std::FILE* OpenPictureStream(const char* path);

}  // namespace wt

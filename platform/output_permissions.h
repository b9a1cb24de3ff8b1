// The permission bits of an output file, decided as a file copy would:
// a new file gets the read and write bits of the picture it is made from,
// less the umask; a file that is replaced keeps its own bits. Either way the
// result is never wider than the picture's own bits, so a private picture
// never leaks through its copy.
#pragma once

namespace wt {

// The bits a file written at `destination` is given, made from the picture
// at `source` (null: none; an output then gets the bits a new file gets,
// 0666 less the umask). The source's bits are read now; a source that has
// gone in the meantime gives its owner's bits alone.
unsigned OutputPermissionsFor(const char* destination, const char* source);

}  // namespace wt

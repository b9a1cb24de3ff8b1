// The permission bits of an output file, decided as a file copy would:
// a new file gets the read and write bits of the picture it is made from,
// less the umask; a file that is replaced keeps its own bits. Either way the
// result is never wider than the picture's own bits, so a private picture
// never leaks through its copy.
#pragma once

namespace wt {

// Names the picture the next output files are made from (null: none; an
// output then gets the bits a new file gets, 0666 less the umask). The path
// is copied; its permission bits are read when an output is opened.
void SetOutputSource(const char* source_path);

// The bits a file written at `destination` is given.
unsigned OutputPermissionsFor(const char* destination);

}  // namespace wt

// libpng's error text, kept as the cause of a failed decode or encode.
//
// libpng reports an error by calling a handler that must not return. The
// handler installed here copies the text into the caller's PngErrorText
// (a plain array: nothing is allocated while libpng unwinds) and jumps to
// the recovery point the caller armed with setjmp on png_jmpbuf. Warnings
// are dropped: libpng warns about ancillary chunks it skips, which say
// nothing about the pixels of a picture that still loads.
#pragma once

#include <string>

struct png_struct_def;

namespace wt {

struct PngErrorText {
  char text[200] = {};  // libpng's messages are shorter; longer ones are cut

  bool empty() const { return text[0] == '\0'; }
};

// Replaces the structure's handlers. `error` must outlive every libpng call
// on the structure.
void KeepPngErrors(png_struct_def* png, PngErrorText* error);

// "PNG: " and the text, for a Status.
std::string PngCause(const PngErrorText& error);

}  // namespace wt

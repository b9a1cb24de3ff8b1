// The glue between whitetrim and libpng: one owner for a read or write
// structure and its info structure, the one set of handlers they report
// through, and the memory a read costs beside the picture.
//
// libpng stays behind this header: its structures are only named here.
// libpng reports an error by calling a handler that must not return. The
// handler installed at creation copies the text into the caller's
// PngErrorText (a plain array: nothing is allocated while libpng unwinds)
// and jumps to the recovery point the caller armed with setjmp on
// png_jmpbuf. Warnings are dropped: libpng warns about ancillary chunks it
// skips, which say nothing about the pixels of a picture that still loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/limits.h"
#include "core/pixel_layout.h"

struct png_struct_def;
struct png_info_def;

namespace wt {

struct PngErrorText {
  char text[200] = {};  // libpng's messages are shorter; longer ones are cut

  bool empty() const { return text[0] == '\0'; }
};

// "PNG: " and the text, for a Status.
std::string PngCause(const PngErrorText& error);

struct PngHandles {
  png_struct_def* png = nullptr;
  png_info_def* info = nullptr;
  bool writing = false;
};

// Destroys both structures with the call that matches their direction.
struct PngHandlesDeleter {
  void operator()(PngHandles* handles) const;
};
using PngHandlesPtr = std::unique_ptr<PngHandles, PngHandlesDeleter>;

// Both structures, or null when either cannot be made; no recovery point is
// needed yet. Errors go into `error`, which must outlive every libpng call
// on them. Both take sides up to the format's limit of 2^31 - 1 (the caller
// holds a picture to its memory limit). The reader reads, of the ancillary
// chunks, only cHRM, eXIf, gAMA, iCCP, pHYs, sRGB and tRNS, and skips every
// other chunk unread, so that no chunk costs more than its bytes; it takes
// a profile of up to kMaxIccProfileSize bytes.
PngHandlesPtr CreatePngReader(PngErrorText* error);
PngHandlesPtr CreatePngWriter(PngErrorText* error);

// True when a width × height PNG held in `layout` fits the limits with
// libpng's own two rows (the row as read and the one before it, each the
// file's row and a filter byte) beside the picture's: for a picture one
// pixel high they outweigh the picture itself.
[[nodiscard]] bool PngReadFitsMemory(uint32_t width, uint32_t height, PixelLayout layout,
                                     const Limits& limits);

}  // namespace wt

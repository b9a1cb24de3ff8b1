// One owner for a libpng read or write structure and its info structure.
//
// libpng stays behind this header: its structures are only named here. The
// structures are made with handlers that report nothing: an error jumps to
// the structure's recovery point (armed by the caller with setjmp on
// png_jmpbuf), a warning is dropped.
#pragma once

#include <memory>

struct png_struct_def;
struct png_info_def;

namespace wt {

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
// needed yet. Both take sides up to the format's limit of 2^31 - 1 (the
// caller holds a picture to its memory limit). The reader reads, of the
// ancillary chunks, only cHRM, eXIf, gAMA, iCCP, pHYs, sRGB and tRNS, and
// skips every other chunk unread, so that no chunk costs more than its
// bytes; it takes a profile of up to kMaxIccProfileSize bytes.
PngHandlesPtr CreatePngReader();
PngHandlesPtr CreatePngWriter();

}  // namespace wt

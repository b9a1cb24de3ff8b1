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

// Both structures, or null when either cannot be made. Neither call can
// jump, so no recovery point is needed yet.
PngHandlesPtr CreatePngReader();
PngHandlesPtr CreatePngWriter();

}  // namespace wt

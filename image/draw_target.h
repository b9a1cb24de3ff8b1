// A drawing output as the drawing layer sees it: made by whoever owns the
// output, handed to BeginDrawing, let go through its release operation.
#pragma once

#include <cstdint>

#include "image/device_context.h"
#include "image/object_table.h"

namespace wt {

enum DrawTargetKind : int32_t {
  kWindowTarget = 1,
  ImageTarget = 2,
};

struct DrawTarget {
  int32_t kind = 0;
  void* window = nullptr;                // window kind only
  MemoryDC* device_context = nullptr;    // what is drawn on
  void (*release)() = nullptr;           // called by EndDrawing
};

// The target of the image in `slot`: a memory context with the image
// selected. Null for a vacant slot, an icon, or an image selected elsewhere.
// There is one image target at a time: a new call ends the previous one
// (deleting its context), so EndDrawing must let the current image target
// go before the next ImageDrawTarget.
DrawTarget* ImageDrawTarget(ObjectNumber slot);
// Deletes the memory context of the image target, if there is one.
void ReleaseImageTarget();

}  // namespace wt

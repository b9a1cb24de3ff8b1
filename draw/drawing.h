// Drawing on one current target at a time.
//
// Calling order: ImageDrawTarget, then BeginDrawing with what it gave; any
// number of ReadPixel and BlitImage calls; then EndDrawing, before the next
// ImageDrawTarget. A bitmap is selected into one context at a time, so the
// image of the current target (or of a live image target) cannot be the
// source of BlitImage, nor be saved, until EndDrawing has let it go.
#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "image/bitmap_services.h"
#include "image/device_context.h"
#include "image/draw_target.h"

namespace wt {

struct DrawingState {
  MemoryDC* device_context = nullptr;  // null: no current target
  Colour text_colour = 0;
  uint32_t mode = 0;
  Colour background_colour = 0;
  const Brush* fill_brush = nullptr;
  const Brush* default_brush = nullptr;
  const Pen* default_pen = nullptr;
  const Brush* previous_brush = nullptr;
  const Pen* previous_pen = nullptr;
  int32_t kind = 0;
  void* window = nullptr;
  void (*release)() = nullptr;
};

// Start-up: clears the state and makes the default brush and pen.
void InitDrawingDefaults();
const DrawingState& CurrentDrawingState();

// Makes the target current (letting any current one go first). Yields the
// context now drawn on, or null when there is no current target afterwards.
MemoryDC* BeginDrawing(const DrawTarget* target);
// Lets the current target go; does nothing without one.
void EndDrawing();

// The colour at (x, y) of the current target, kInvalidColour (-1) outside
// it or without a current target.
inline Colour ReadPixel(int32_t x, int32_t y);

// Draws a bitmap or an icon at its own size with its top-left corner at
// (x, y), clipped to the target. 0 when nothing could be drawn (no current
// target, no image, or a source bitmap selected elsewhere).
int BlitImage(Image* image, int32_t x, int32_t y);

namespace detail {
extern DrawingState g_drawing;
// The current target's view, mirrored by its context while drawing lasts;
// empty without a target.
extern MemoryDC::ReadView g_target_view;
}

inline Colour ReadPixel(int32_t x, int32_t y) {
  return PixelThroughView(detail::g_target_view, detail::g_drawing.device_context, x, y);
}

}  // namespace wt

/*
 * Keeps one process-wide drawing state. BeginDrawing selects the default brush and pen into the
 * target's context and remembers the ones they replace. It also makes a fresh fill brush and has
 * the context mirror its view into g_target_view, which ReadPixel reads. EndDrawing restores the
 * brush and pen, frees the fill brush, stops the mirror, clears the context and calls the target's
 * release. BlitImage draws icons directly and bitmaps through a temporary source context.
 */
#include "draw/drawing.h"

#include <memory>

#include "image/bitmap_services.h"

namespace wt {
namespace detail {
DrawingState g_drawing;
MemoryDC::ReadView g_target_view;
}
namespace {

using detail::g_drawing;

// Brushes live for the whole run: the defaults from start-up, and one fill
// brush per drawing.
const Brush kDefaultBrush{0};
const Pen kDefaultPen{0, 0};
std::unique_ptr<Brush> g_fill_brush;

}  // namespace

void InitDrawingDefaults() {
  g_drawing = DrawingState{};
  detail::g_target_view = {};
  g_fill_brush.reset();
  g_drawing.default_brush = &kDefaultBrush;
  g_drawing.default_pen = &kDefaultPen;
}

const DrawingState& CurrentDrawingState() { return g_drawing; }

MemoryDC* BeginDrawing(const DrawTarget* target) {
  // The previous target is let go first, so its brush and pen are restored and its release is
  // called before its state is overwritten.
  EndDrawing();
  if (target == nullptr) return nullptr;
  g_drawing.kind = target->kind;
  g_drawing.window = target->window;
  g_drawing.release = target->release;
  g_drawing.mode = 0;
  MemoryDC* dc = target->device_context;
  if (dc == nullptr) return nullptr;
  dc->SetUpdatesCurrentPosition(true);
  // The replaced brush and pen are kept for EndDrawing to select back.
  g_drawing.previous_brush = dc->SelectBrush(g_drawing.default_brush);
  g_drawing.previous_pen = dc->SelectPen(g_drawing.default_pen);
  g_drawing.text_colour = 0;
  g_drawing.background_colour = 0xFFFFFF;
  g_fill_brush = std::make_unique<Brush>(Brush{0});
  g_drawing.fill_brush = g_fill_brush.get();
  dc->SetTextColour(0);
  g_drawing.device_context = dc;
  // From here ReadPixel reads the mirrored view without calling into the context.
  dc->MirrorViewTo(&detail::g_target_view);
  return dc;
}

void EndDrawing() {
  MemoryDC* dc = g_drawing.device_context;
  if (dc == nullptr) return;
  dc->SelectBrush(g_drawing.previous_brush);
  dc->SelectPen(g_drawing.previous_pen);
  g_fill_brush.reset();
  g_drawing.fill_brush = nullptr;
  // Without the mirror, a later ReadPixel gives kInvalidColour.
  dc->MirrorViewTo(nullptr);
  // Cleared before release runs, so the state already shows no current target during the callback.
  g_drawing.device_context = nullptr;
  if (g_drawing.release != nullptr) g_drawing.release();
}

int BlitImage(Image* image, int32_t x, int32_t y) {
  MemoryDC* dc = g_drawing.device_context;
  if (dc == nullptr || image == nullptr) return 0;
  if (!IsBitmap(image)) return DrawIcon(*dc, x, y, static_cast<const Icon&>(*image)) ? 1 : 0;
  MemoryDC source;
  // Select fails when the bitmap is already in a context, such as the current target's, and then
  // nothing is drawn.
  if (!source.Select(image)) return 0;
  const BitmapDescription size = image->Describe();
  // The whole bitmap is copied from its origin; the target clips it.
  return CopyBlit(*dc, x, y, size.width, size.height, source, 0, 0) ? 1 : 0;
}

}  // namespace wt

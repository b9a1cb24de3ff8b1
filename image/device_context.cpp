#include "image/device_context.h"

namespace wt {

MemoryDC::~MemoryDC() { Deselect(); }

bool MemoryDC::Select(Image* image) {
  if (!IsBitmap(image)) return false;
  auto* bitmap = static_cast<Bitmap*>(image);
  if (bitmap == bitmap_) return true;
  if (bitmap->selected_in_ != nullptr) return false;
  Deselect();
  bitmap->selected_in_ = this;
  bitmap_ = bitmap;
  return true;
}

void MemoryDC::Deselect() {
  if (bitmap_ != nullptr) bitmap_->selected_in_ = nullptr;
  bitmap_ = nullptr;
}

const Brush* MemoryDC::SelectBrush(const Brush* brush) {
  const Brush* previous = brush_;
  brush_ = brush;
  return previous;
}

const Pen* MemoryDC::SelectPen(const Pen* pen) {
  const Pen* previous = pen_;
  pen_ = pen;
  return previous;
}

}  // namespace wt

/*
 * Selection links a bitmap and its context both ways, through the bitmap's selected_in_ and the
 * context's bitmap_. Each change stores the new ReadView and copies it into the mirror, if one is
 * set.
 */
#include "image/device_context.h"

namespace wt {

MemoryDC::~MemoryDC() {
  // Deselect frees the bitmap for other contexts. Clearing the mirror leaves its holder with an
  // empty view, not one that points at this context's bitmap.
  Deselect();
  MirrorViewTo(nullptr);
}

bool MemoryDC::Select(Image* image) {
  if (!IsBitmap(image)) return false;
  auto* bitmap = static_cast<Bitmap*>(image);
  // Reselecting the bitmap already held succeeds without rebuilding the view.
  if (bitmap == bitmap_) return true;
  if (bitmap->selected_in_ != nullptr) return false;
  Deselect();
  bitmap->selected_in_ = this;
  bitmap_ = bitmap;
  const int bits = bitmap->BitsPerPixel();
  SetView({bitmap->Row(0), bitmap->RowStep(), static_cast<uint32_t>(bitmap->Width()),
           static_cast<uint32_t>(bitmap->Height()), bits >= 24 ? static_cast<uint32_t>(bits / 8) : 0});
  return true;
}

void MemoryDC::Deselect() {
  if (bitmap_ != nullptr) bitmap_->selected_in_ = nullptr;
  bitmap_ = nullptr;
  SetView({});
}

void MemoryDC::MirrorViewTo(ReadView* mirror) {
  if (mirror_ != nullptr) *mirror_ = {};
  mirror_ = mirror;
  if (mirror_ != nullptr) *mirror_ = view_;
}

void MemoryDC::SetView(const ReadView& view) {
  view_ = view;
  if (mirror_ != nullptr) *mirror_ = view;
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

// The image data of an 8-bit RGB PNG before compression, read straight out
// of a view of the picture: every row, top first, as filter type 0 (None)
// followed by its red, green and blue samples. The view's pixels are blue,
// green, red, with alpha in a fourth byte that is never read; nor are the
// bytes past a row's pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"

namespace wt {

class FilteredRows {
 public:
  // The view's pixels must outlive the object.
  explicit FilteredRows(const BitmapView& view) : view_(view) {}

  size_t RowBytes() const { return 1 + static_cast<size_t>(view_.width) * 3; }
  size_t Size() const { return RowBytes() * static_cast<size_t>(view_.height); }

  // Bytes [offset, offset + size) of the data, which must lie within Size().
  // Reads only the view, so several threads may read at once.
  void Read(size_t offset, size_t size, uint8_t* out) const;

 private:
  BitmapView view_;
};

}  // namespace wt

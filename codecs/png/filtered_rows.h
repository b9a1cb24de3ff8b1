// The image data of a PNG before compression, read straight out of a view
// of the picture: every row, top first, as filter type 0 (None) followed by
// its samples in the layout's colour type and depth (png_layout.h). Pixels
// of alpha 0 go in as 0, 0, 0, 0 (grey and alpha 0, 0; the key where tRNS
// marks them; the palette's entry of alpha 0), never as the colour they
// hid. Bytes past a row's pixels are never read, nor is the fourth byte of
// a pixel for a layout without alpha.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "codecs/png/png_layout.h"
#include "core/bitmap.h"

namespace wt {

class FilteredRows {
 public:
  // The view's pixels must outlive the object; the view fits the layout
  // (ChoosePngLayout).
  explicit FilteredRows(const BitmapView& view, const PngLayout& layout = {});

  size_t RowBytes() const {
    return 1 + (static_cast<size_t>(view_.width) * static_cast<size_t>(bits_per_pixel_) + 7) / 8;
  }
  size_t Size() const { return RowBytes() * static_cast<size_t>(view_.height); }

  // Bytes [offset, offset + size) of the data, which must lie within Size().
  // Reads only the view, so several threads may read at once.
  void Read(size_t offset, size_t size, uint8_t* out) const;

 private:
  // Bytes [from, to) of a row's samples (after its filter byte), from
  // pixels of kIn bytes.
  template <size_t kIn>
  uint8_t* ReadSamplesOf(const uint8_t* row, size_t from, size_t to, uint8_t* out) const;

  BitmapView view_;
  PngLayout::Kind kind_;
  int bit_depth_;
  int bits_per_pixel_;
  bool has_key_;
  uint8_t key_level_ = 0;  // kGrey: what a pixel of alpha 0 is written as
  uint32_t key_ = 0;       // kRgb with a key: the same
  // kGrey below 8 bits: each grey value's level at the depth.
  std::array<uint8_t, 256> levels_{};
  std::optional<PaletteIndex> palette_;
};

}  // namespace wt

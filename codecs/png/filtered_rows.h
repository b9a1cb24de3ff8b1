// The image data of a PNG before compression, read straight out of a view
// of the picture: every row, top first, as filter type 0 (None) followed by
// its samples. Bytes past a row's pixels are never read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/bitmap.h"

namespace wt {

// What the rows hold.
enum class PngRows : uint8_t {
  // The view's own layout, sample for sample, but for PNG's order (red,
  // green, blue), samples of alpha 0 written as 0, and palette indices as
  // WrittenPaletteIndices says.
  kAsStored,
  // 8-bit red, green, blue, (alpha): whatever the view's layout, as
  // ExpandRow shows it; colours of alpha 0 written as 0.
  kRgb8,
  kRgba8,
};

// The entry a palette index stands for in a file: its palette entry with
// alpha 0 written as 0, 0, 0, 0, and kMissingEntry past the palette.
Rgba WrittenPaletteEntry(std::span<const Rgba> palette, unsigned index);

// For every index of `depth` bits, the index it is written as: the first
// whose WrittenPaletteEntry equals its own.
std::array<uint8_t, 256> WrittenPaletteIndices(std::span<const Rgba> palette, int depth);

class FilteredRows {
 public:
  // The view's pixels must outlive the object; its layout must be valid.
  explicit FilteredRows(const BitmapView& view, PngRows rows = PngRows::kAsStored);

  // The layout the rows are written in (its channels in PNG's order).
  PixelLayout written() const { return written_; }
  size_t RowBytes() const {
    return 1 + wt::RowBytes(static_cast<uint32_t>(view_.width), written_);
  }
  size_t Size() const { return RowBytes() * static_cast<size_t>(view_.height); }

  // Bytes [offset, offset + size) of the data, which must lie within Size().
  // Reads only the view, so several threads may read at once.
  void Read(size_t offset, size_t size, uint8_t* out) const;

 private:
  // Bytes [from, to) of row y's samples (after its filter byte); `expanded`
  // holds a row of ExpandRow where the rows are converted.
  uint8_t* ReadSamples(int32_t y, size_t from, size_t to, uint8_t* out,
                       std::vector<uint8_t>* expanded) const;
  uint8_t* ReadStored(int32_t y, size_t from, size_t to, uint8_t* out) const;

  BitmapView view_;
  PngRows rows_;
  PixelLayout written_;
  // A palette's bytes as written: every index in a byte mapped at once.
  std::array<uint8_t, 256> index_bytes_{};
  bool remap_indices_ = false;
};

}  // namespace wt

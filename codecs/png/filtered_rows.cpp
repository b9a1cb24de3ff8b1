#include "codecs/png/filtered_rows.h"

#include <algorithm>
#include <cstring>

#include "core/pixel_rows.h"

namespace wt {
namespace {

// Bytes [from, to) of a row of pixels written kOut bytes each, each made by
// make(pixel, out) from a pixel of kIn bytes. A range may start or end
// inside a pixel; the sizes are constants so that the loop over whole
// pixels is tight.
template <size_t kIn, size_t kOut, typename Make>
uint8_t* MakeBytes(const uint8_t* row, size_t from, size_t to, uint8_t* out, Make make) {
  size_t b = from;
  const uint8_t* pixel = row + b / kOut * kIn;
  if (b % kOut != 0) {
    uint8_t whole[kOut];
    make(pixel, whole);
    for (; b < to && b % kOut != 0; ++b) *out++ = whole[b % kOut];
    pixel += kIn;
  }
  for (; b + kOut <= to; b += kOut, pixel += kIn, out += kOut) make(pixel, out);
  if (b < to) {
    uint8_t whole[kOut];
    make(pixel, whole);
    for (; b < to; ++b) *out++ = whole[b % kOut];
  }
  return out;
}

// Grey and alpha samples of kBytes bytes each (1 or 2) as they are, grey 0
// under alpha 0.
template <size_t kBytes>
struct GreyAlpha {
  void operator()(const uint8_t* p, uint8_t* o) const {
    bool hidden = true;
    for (size_t i = 0; i < kBytes; ++i) hidden = hidden && p[kBytes + i] == 0;
    for (size_t i = 0; i < kBytes; ++i) {
      o[i] = hidden ? 0 : p[i];
      o[kBytes + i] = p[kBytes + i];
    }
  }
};

// Blue, green, red (, alpha) → red, green, blue (, alpha), the colour 0
// under alpha 0.
template <size_t kBytes, bool kAlpha>
struct Rgb {
  void operator()(const uint8_t* p, uint8_t* o) const {
    bool hidden = kAlpha;
    if constexpr (kAlpha) {
      for (size_t i = 0; i < kBytes; ++i) hidden = hidden && p[3 * kBytes + i] == 0;
    }
    for (size_t i = 0; i < kBytes; ++i) {
      o[i] = hidden ? 0 : p[2 * kBytes + i];
      o[kBytes + i] = hidden ? 0 : p[kBytes + i];
      o[2 * kBytes + i] = hidden ? 0 : p[i];
      if constexpr (kAlpha) o[3 * kBytes + i] = p[3 * kBytes + i];
    }
  }
};

}  // namespace

Rgba WrittenPaletteEntry(std::span<const Rgba> palette, unsigned index) {
  if (index >= palette.size()) return kMissingEntry;
  return AlphaOf(palette[index]) == 0 ? 0 : palette[index];
}

std::array<uint8_t, 256> WrittenPaletteIndices(std::span<const Rgba> palette, int depth) {
  std::array<uint8_t, 256> written{};
  const unsigned count = 1u << depth;
  for (unsigned i = 0; i < count; ++i) {
    const Rgba entry = WrittenPaletteEntry(palette, i);
    unsigned first = 0;
    while (WrittenPaletteEntry(palette, first) != entry) ++first;
    written[i] = static_cast<uint8_t>(first);
  }
  return written;
}

FilteredRows::FilteredRows(const BitmapView& view, PngRows rows)
    : view_(view), rows_(rows), written_(view.layout) {
  if (rows == PngRows::kRgb8) written_ = kBgr8;
  if (rows == PngRows::kRgba8) written_ = kBgra8;
  if (rows != PngRows::kAsStored || view.layout.channels != Channels::kPalette) return;
  const int depth = view.layout.depth;
  const std::array<uint8_t, 256> indices = WrittenPaletteIndices(view.palette, depth);
  const unsigned top = (1u << depth) - 1;
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned mapped = 0;
    for (int shift = 8 - depth; shift >= 0; shift -= depth) {
      mapped |= unsigned{indices[(byte >> shift) & top]} << shift;
    }
    index_bytes_[byte] = static_cast<uint8_t>(mapped);
    remap_indices_ = remap_indices_ || mapped != byte;
  }
}

uint8_t* FilteredRows::ReadStored(int32_t y, size_t from, size_t to, uint8_t* out) const {
  const uint8_t* row = view_.Row(y);
  const PixelLayout layout = view_.layout;
  const bool wide = layout.depth == 16;
  switch (layout.channels) {
    case Channels::kGreyAlpha:
      return wide ? MakeBytes<4, 4>(row, from, to, out, GreyAlpha<2>{})
                  : MakeBytes<2, 2>(row, from, to, out, GreyAlpha<1>{});
    case Channels::kBgr:
      return wide ? MakeBytes<6, 6>(row, from, to, out, Rgb<2, false>{})
                  : MakeBytes<3, 3>(row, from, to, out, Rgb<1, false>{});
    case Channels::kBgra:
      return wide ? MakeBytes<8, 8>(row, from, to, out, Rgb<2, true>{})
                  : MakeBytes<4, 4>(row, from, to, out, Rgb<1, true>{});
    case Channels::kGrey:
    case Channels::kPalette:
      break;
  }
  if (layout.IsPacked()) {
    // The pixels whose bits make bytes [from, to), as a view of their own
    // starting in byte `from`: AlignedRow shifts a part that starts inside
    // a byte and clears the bits past the row's last pixel.
    const size_t per_byte = 8 / size_t{layout.depth};
    BitmapView bytes = view_;
    bytes.pixels = row + from;
    bytes.height = 1;
    bytes.width = static_cast<int32_t>(
        std::min(static_cast<size_t>(view_.width) - from * per_byte, (to - from) * per_byte));
    AlignedRow(bytes, 0, out);
  } else {
    std::memcpy(out, row + from, to - from);
  }
  if (remap_indices_) {
    for (size_t i = 0; i < to - from; ++i) out[i] = index_bytes_[out[i]];
    const unsigned used = static_cast<unsigned>(static_cast<size_t>(view_.width) * layout.depth % 8);
    if (to == wt::RowBytes(static_cast<uint32_t>(view_.width), layout) && used != 0) {
      out[to - from - 1] &= static_cast<uint8_t>(0xFF00u >> used);
    }
  }
  return out + (to - from);
}

uint8_t* FilteredRows::ReadSamples(int32_t y, size_t from, size_t to, uint8_t* out,
                                   std::vector<uint8_t>* expanded) const {
  if (rows_ == PngRows::kAsStored) return ReadStored(y, from, to, out);
  const uint8_t* bgra = view_.Row(y);
  if (view_.layout != kBgra8) {
    expanded->resize(4 * static_cast<size_t>(view_.width));
    ExpandRow(view_, y, expanded->data());
    bgra = expanded->data();
  }
  if (rows_ == PngRows::kRgba8) return MakeBytes<4, 4>(bgra, from, to, out, Rgb<1, true>{});
  return MakeBytes<4, 3>(bgra, from, to, out, [](const uint8_t* p, uint8_t* o) {
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
  });
}

void FilteredRows::Read(size_t offset, size_t size, uint8_t* out) const {
  const size_t row_bytes = RowBytes();
  size_t y = offset / row_bytes;
  size_t at = offset % row_bytes;  // within the row; 0 is the filter byte
  std::vector<uint8_t> expanded;
  while (size > 0) {
    const size_t end = std::min(row_bytes, at + size);
    size -= end - at;
    if (at == 0) {
      *out++ = 0;
      at = 1;
    }
    out = ReadSamples(static_cast<int32_t>(y), at - 1, end - 1, out, &expanded);
    at = 0;
    ++y;
  }
}

}  // namespace wt

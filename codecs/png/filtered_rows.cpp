#include "codecs/png/filtered_rows.h"

#include <algorithm>

namespace wt {
namespace {

using Kind = PngLayout::Kind;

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

// Bytes [from, to) of a row of `width` pixels packed `bits` a pixel, most
// significant first, each the value level(pixel) of a pixel of kIn bytes;
// the last byte's unused bits are 0.
template <size_t kIn, typename Level>
uint8_t* PackBytes(const uint8_t* row, size_t width, int bits, size_t from, size_t to,
                   uint8_t* out, Level level) {
  const size_t per_byte = 8 / static_cast<size_t>(bits);
  for (size_t j = from; j < to; ++j) {
    unsigned byte = 0;
    size_t x = j * per_byte;
    const size_t end = std::min(width, x + per_byte);
    int shift = 8;
    for (const uint8_t* p = row + x * kIn; x < end; ++x, p += kIn) {
      shift -= bits;
      byte |= unsigned{level(p)} << shift;
    }
    *out++ = static_cast<uint8_t>(byte);
  }
  return out;
}

template <size_t kIn>
constexpr uint8_t AlphaOf(const uint8_t* p) {
  if constexpr (kIn == 4) {
    return p[3];
  } else {
    return 255;
  }
}

}  // namespace

FilteredRows::FilteredRows(const BitmapView& view, const PngLayout& layout)
    : view_(view),
      kind_(layout.kind),
      bit_depth_(layout.bit_depth),
      bits_per_pixel_(layout.BitsPerPixel()),
      has_key_(layout.key.has_value()) {
  const unsigned top = (1u << bit_depth_) - 1;
  const unsigned step = bit_depth_ < 8 ? 255 / top : 1;
  for (unsigned v = 0; v < 256; ++v) levels_[v] = static_cast<uint8_t>(v / step);
  if (layout.key) {
    key_ = *layout.key;
    key_level_ = levels_[RedOf(key_)];
  }
  if (kind_ == Kind::kPalette) palette_.emplace(layout.palette);
}

template <size_t kIn>
uint8_t* FilteredRows::ReadSamplesOf(const uint8_t* row, size_t from, size_t to,
                                     uint8_t* out) const {
  const auto width = static_cast<size_t>(view_.width);
  switch (kind_) {
    case Kind::kRgb:
      if (kIn == 4 && has_key_) {
        return MakeBytes<kIn, 3>(row, from, to, out, [this](const uint8_t* p, uint8_t* o) {
          const bool hidden = AlphaOf<kIn>(p) == 0;
          o[0] = hidden ? RedOf(key_) : p[2];
          o[1] = hidden ? GreenOf(key_) : p[1];
          o[2] = hidden ? BlueOf(key_) : p[0];
        });
      }
      return MakeBytes<kIn, 3>(row, from, to, out, [](const uint8_t* p, uint8_t* o) {
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      });
    case Kind::kRgba:
      return MakeBytes<kIn, 4>(row, from, to, out, [](const uint8_t* p, uint8_t* o) {
        const uint8_t a = AlphaOf<kIn>(p);
        const uint8_t shown = a == 0 ? 0 : 0xFF;
        o[0] = p[2] & shown;
        o[1] = p[1] & shown;
        o[2] = p[0] & shown;
        o[3] = a;
      });
    case Kind::kGreyAlpha:
      return MakeBytes<kIn, 2>(row, from, to, out, [](const uint8_t* p, uint8_t* o) {
        const uint8_t a = AlphaOf<kIn>(p);
        o[0] = a == 0 ? 0 : p[0];
        o[1] = a;
      });
    case Kind::kGrey: {
      auto level = [this](const uint8_t* p) {
        return AlphaOf<kIn>(p) == 0 ? key_level_ : levels_[p[0]];
      };
      if (bit_depth_ == 8) {
        return MakeBytes<kIn, 1>(row, from, to, out,
                                 [&level](const uint8_t* p, uint8_t* o) { o[0] = level(p); });
      }
      return PackBytes<kIn>(row, width, bit_depth_, from, to, out, level);
    }
    case Kind::kPalette: {
      auto index = [this](const uint8_t* p) {
        const int found = palette_->Find(PaletteKeyOf(p, kIn == 4));
        return static_cast<uint8_t>(found < 0 ? 0 : found);
      };
      if (bit_depth_ == 8) {
        return MakeBytes<kIn, 1>(row, from, to, out,
                                 [&index](const uint8_t* p, uint8_t* o) { o[0] = index(p); });
      }
      return PackBytes<kIn>(row, width, bit_depth_, from, to, out, index);
    }
  }
  return out;
}

void FilteredRows::Read(size_t offset, size_t size, uint8_t* out) const {
  const size_t row_bytes = RowBytes();
  size_t y = offset / row_bytes;
  size_t at = offset % row_bytes;  // within the row; 0 is the filter byte
  while (size > 0) {
    const size_t end = std::min(row_bytes, at + size);
    size -= end - at;
    if (at == 0) {
      *out++ = 0;
      at = 1;
    }
    const uint8_t* row = view_.Row(static_cast<int32_t>(y));
    out = view_.layout == kBgra8 ? ReadSamplesOf<4>(row, at - 1, end - 1, out)
                                               : ReadSamplesOf<3>(row, at - 1, end - 1, out);
    at = 0;
    ++y;
  }
}

}  // namespace wt

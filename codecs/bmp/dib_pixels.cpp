#include "codecs/bmp/dib_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/bmp/dib_status.h"

namespace wt {
namespace {

bool IsBgrBytes(const DibMasks& masks) {
  return masks.red == 0x00FF0000 && masks.green == 0x0000FF00 &&
         masks.blue == 0x000000FF;
}

// A masked channel scaled to 0..255, rounding to nearest.
struct Channel {
  explicit Channel(uint32_t mask)
      : mask(mask),
        shift(mask == 0 ? 0 : std::countr_zero(mask)),
        max(mask == 0 ? 0 : mask >> shift) {}
  uint8_t Of(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
  }
  uint32_t mask;
  int shift;
  uint64_t max;
};

uint32_t PixelOf(const uint8_t* p, int bytes) { return bytes == 2 ? Get16(p) : Get32(p); }

// One stored row of 16- or 32-bit pixels with any masks as blue, green, red
// (`to_bytes` 3) or blue, green, red, alpha (4; alpha 0 without a mask).
void ConvertBitfieldRow(const uint8_t* from, int from_bytes, uint8_t* to, size_t to_bytes,
                        int32_t width, const DibMasks& masks) {
  if (from_bytes == 4 && to_bytes == 3 && IsBgrBytes(masks)) {
    for (int32_t x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    return;
  }
  const Channel red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
  for (int32_t x = 0; x < width; ++x, from += from_bytes, to += to_bytes) {
    const uint32_t pixel = PixelOf(from, from_bytes);
    to[0] = blue.Of(pixel);
    to[1] = green.Of(pixel);
    to[2] = red.Of(pixel);
    if (to_bytes == 4) to[3] = alpha.Of(pixel);
  }
}

Status RowsCutShort() { return {StatusCode::kDamaged, "pixel rows cut short"}; }

// True when the stored rows' alpha (through the mask) makes the picture
// partly transparent: some is not 255, and some is not 0.
Result<bool> ShowsTransparency(const ByteSource& source, uint64_t pixel_offset,
                               const DibHeader& header, size_t file_stride) {
  const Channel alpha(header.masks.alpha);
  const int bytes = header.bits_per_pixel / 8;
  std::vector<uint8_t> row(file_stride);
  bool some_not_opaque = false;
  bool some_not_clear = false;
  for (int32_t i = 0; i < header.height; ++i) {
    if (!source.ReadAt(pixel_offset + uint64_t{static_cast<uint32_t>(i)} * file_stride,
                       row.data(), file_stride)) {
      return RowsCutShort();
    }
    const uint8_t* p = row.data();
    for (int32_t x = 0; x < header.width; ++x, p += bytes) {
      const uint8_t a = alpha.Of(PixelOf(p, bytes));
      some_not_opaque |= a != 255;
      some_not_clear |= a != 0;
    }
    if (some_not_opaque && some_not_clear) return true;
  }
  return false;
}

// The index of pixel x of a row of `depth`-bit indices.
unsigned IndexAt(const uint8_t* row, int32_t x, int depth) {
  if (depth == 8) return row[x];
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(depth);
  return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1u << depth) - 1);
}

// True when every pixel indexes one of the palette's entries.
bool IndicesWithin(const Bitmap& bitmap) {
  const int depth = bitmap.layout().depth;
  const size_t entries = bitmap.palette().size();
  if (entries >= (size_t{1} << depth)) return true;
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    const uint8_t* row = bitmap.Row(y);
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      if (IndexAt(row, x, depth) >= entries) return false;
    }
  }
  return true;
}

// Whether the layout held is the stored one byte for byte: indices, 24-bit
// pixels, and 32-bit blue, green, red, alpha bytes held with alpha.
bool HeldAsStored(const DibHeader& header, PixelLayout held) {
  switch (header.bits_per_pixel) {
    case 32:
      return held == kBgra8 && IsBgrBytes(header.masks) &&
             (header.masks.alpha == 0 || header.masks.alpha == 0xFF000000);
    case 16:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::vector<Rgba> OpaqueEntries(std::span<const Colour> colours) {
  std::vector<Rgba> entries(colours.size());
  std::transform(colours.begin(), colours.end(), entries.begin(),
                 [](Colour c) { return (c & 0xFFFFFF) | 0xFF000000; });
  return entries;
}

Result<Bitmap> ReadDibRows(const ByteSource& source, uint64_t pixel_offset,
                           const DibHeader& header, std::span<const Colour> palette,
                           const Limits& limits, DibAlpha alpha) {
  const auto width = static_cast<uint32_t>(header.width);
  const auto height = static_cast<uint32_t>(header.height);
  const int bits = header.bits_per_pixel;
  PixelLayout held = kBgr8;
  if (bits <= 8) {
    held = {Channels::kPalette, static_cast<uint8_t>(bits)};
  } else if (alpha == DibAlpha::kFourthByte && (bits == 32 || header.masks.alpha != 0)) {
    held = kBgra8;
  }
  // The least the picture can be held in first: a huge claim is refused by
  // its size before its rows are looked for.
  if (!PictureFitsMemory(width, height, held.BitsPerPixel(), limits)) {
    return BeyondMemoryLimit(width, height);
  }
  const size_t file_stride = DibStride(width, bits);
  uint64_t data_size = 0;
  if (file_stride == 0 ||
      __builtin_mul_overflow(uint64_t{file_stride}, uint64_t{height}, &data_size) ||
      !source.Holds(pixel_offset, data_size)) {
    return RowsCutShort();
  }
  if (alpha == DibAlpha::kWhereShown && header.masks.alpha != 0) {
    const Result<bool> shown = ShowsTransparency(source, pixel_offset, header, file_stride);
    if (!shown.ok()) return shown.status();
    if (shown.value()) {
      held = kBgra8;
      if (!PictureFitsMemory(width, height, held.BitsPerPixel(), limits)) {
        return BeyondMemoryLimit(width, height);
      }
    }
  }

  Bitmap bitmap = Bitmap::Create(header.width, header.height, held, limits.pages);
  if (bitmap.empty()) return OutOfMemory(width, height);
  if (bits <= 8) bitmap.SetPalette(OpaqueEntries(palette.first(std::min<size_t>(
                     palette.size(), size_t{1} << bits))));
  const auto memory_row = [&](uint32_t i) {
    return static_cast<int32_t>(header.order == RowOrder::kTopDown ? i : height - 1 - i);
  };
  if (HeldAsStored(header, held)) {
    // Every stored row is a bitmap row: BitmapStride pads to 4 bytes too.
    if (bitmap.stride() != file_stride) return RowsCutShort();
    if (header.order == RowOrder::kTopDown) {
      if (!source.ReadAt(pixel_offset, bitmap.Pixels(), file_stride * height)) {
        return RowsCutShort();
      }
    } else {
      for (uint32_t i = 0; i < height; ++i) {
        if (!source.ReadAt(pixel_offset + uint64_t{i} * file_stride, bitmap.Row(memory_row(i)),
                           file_stride)) {
          return RowsCutShort();
        }
      }
    }
  } else {
    std::vector<uint8_t> row(file_stride);
    const auto to_bytes = static_cast<size_t>(held.BytesPerPixel());
    for (uint32_t i = 0; i < height; ++i) {
      if (!source.ReadAt(pixel_offset + uint64_t{i} * file_stride, row.data(), file_stride)) {
        return RowsCutShort();
      }
      ConvertBitfieldRow(row.data(), bits / 8, bitmap.Row(memory_row(i)), to_bytes,
                         header.width, header.masks);
    }
  }
  if (bits <= 8 && !IndicesWithin(bitmap)) {
    return Status(StatusCode::kDamaged, "a pixel indexes past the palette's " +
                                            std::to_string(palette.size()) + " colours");
  }
  return bitmap;
}

}  // namespace wt

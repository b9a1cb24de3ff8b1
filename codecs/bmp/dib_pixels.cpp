#include "codecs/bmp/dib_pixels.h"

#include <bit>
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

// 16- or 32-bit pixels with any masks to blue, green, red, alpha (0
// without one).
template <int kBytes>
void ConvertBitfieldRow(const uint8_t* from, uint8_t* to, int32_t width,
                        const DibMasks& masks) {
  static_assert(kBytes == 2 || kBytes == 4);
  const Channel red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
  for (int32_t x = 0; x < width; ++x, from += kBytes, to += 4) {
    const uint32_t pixel = kBytes == 2 ? Get16(from) : Get32(from);
    to[0] = blue.Of(pixel);
    to[1] = green.Of(pixel);
    to[2] = red.Of(pixel);
    to[3] = alpha.Of(pixel);
  }
}

// 2-bit indices to one byte each.
void Expand2BitRow(const uint8_t* from, uint8_t* to, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    to[x] = (from[x >> 2] >> (6 - 2 * (x & 3))) & 3;
  }
}

// The depth of the bitmap the rows are read into: the file's own, except 2
// bits, read as 8, and 16 bits with an alpha mask, read as 32. 32-bit bit
// fields other than blue, green, red and alpha bytes are converted to
// those, still 32 bits.
int DibBitmapDepth(const DibHeader& header) {
  if (header.bits_per_pixel == 16 && header.masks.alpha != 0) return 32;
  return header.bits_per_pixel == 2 ? 8 : header.bits_per_pixel;
}

// True when every pixel of the bitmap's rows (1, 4 or 8 bits) indexes one of
// the first `colours` palette entries.
bool IndicesWithin(const DibBitmap& bitmap, uint32_t colours) {
  const int bits = bitmap.BitsPerPixel();
  if (bits > 8 || colours >= PaletteCapacity(bits)) return true;
  const int32_t width = bitmap.Width();
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t index;
      if (bits == 8) {
        index = row[x];
      } else if (bits == 4) {
        index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
      } else {
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
      if (index >= colours) return false;
    }
  }
  return true;
}

Status RowsCutShort() { return {StatusCode::kDamaged, "pixel rows cut short"}; }

// Checks, before any pixel memory exists, that a picture of the header's
// size fits the limits at `depth` bits and that its rows all lie in the
// source; gives the bytes of one stored row.
Status CheckRows(const ByteSource& source, uint64_t pixel_offset, const DibHeader& header,
                 int depth, const Limits& limits, size_t* file_stride) {
  const auto width = static_cast<uint32_t>(header.width);
  const auto height = static_cast<uint32_t>(header.height);
  if (!PictureFitsMemory(width, height, depth, limits)) return BeyondMemoryLimit(width, height);
  *file_stride = DibStride(width, header.bits_per_pixel);
  uint64_t data_size = 0;
  if (*file_stride == 0 ||
      __builtin_mul_overflow(uint64_t{*file_stride}, uint64_t{height}, &data_size) ||
      !source.Holds(pixel_offset, data_size)) {
    return RowsCutShort();
  }
  return Status::Ok();
}

}  // namespace

Result<DibBitmap> ReadDibRows(const ByteSource& source, uint64_t pixel_offset,
                              const DibHeader& header, std::span<const Colour> palette,
                              const Limits& limits) {
  const int depth = DibBitmapDepth(header);
  size_t file_stride = 0;
  if (Status rows = CheckRows(source, pixel_offset, header, depth, limits, &file_stride);
      !rows.ok()) {
    return rows;
  }
  ChannelMasks16 masks16;
  if (header.bits_per_pixel == 16) {
    masks16 = {static_cast<uint16_t>(header.masks.red),
               static_cast<uint16_t>(header.masks.green),
               static_cast<uint16_t>(header.masks.blue)};
  }
  DibBitmap bitmap =
      DibBitmap::Create(header.width, header.height, depth, header.order, palette, masks16,
                        limits.pages);
  if (bitmap.empty()) return OutOfMemory(header.width, header.height);

  const bool same_layout =
      depth == header.bits_per_pixel &&
      (depth != 32 || (IsBgrBytes(header.masks) &&
                       (header.masks.alpha == 0 || header.masks.alpha == 0xFF000000)));
  const auto height = static_cast<uint32_t>(header.height);
  if (same_layout) {
    // The file's rows are the bitmap's rows, in the same order.
    if (bitmap.Stride() != file_stride ||
        !source.ReadAt(pixel_offset, bitmap.Pixels(), file_stride * height)) {
      return RowsCutShort();
    }
  } else {
    std::vector<uint8_t> row(file_stride);
    for (uint32_t i = 0; i < height; ++i) {
      if (!source.ReadAt(pixel_offset + uint64_t{i} * file_stride, row.data(), file_stride)) {
        return RowsCutShort();
      }
      uint8_t* to = bitmap.Pixels() + size_t{i} * bitmap.Stride();
      if (header.bits_per_pixel == 2) {
        Expand2BitRow(row.data(), to, header.width);
      } else if (header.bits_per_pixel == 16) {
        ConvertBitfieldRow<2>(row.data(), to, header.width, header.masks);
      } else {
        ConvertBitfieldRow<4>(row.data(), to, header.width, header.masks);
      }
    }
  }
  if (!IndicesWithin(bitmap, static_cast<uint32_t>(palette.size()))) {
    return Status(StatusCode::kDamaged, "a pixel indexes past the palette's " +
                                            std::to_string(palette.size()) + " colours");
  }
  return bitmap;
}

Result<Bitmap> ReadBgr24Rows(const ByteSource& source, uint64_t pixel_offset,
                             const DibHeader& header, const Limits& limits) {
  size_t file_stride = 0;
  if (Status rows = CheckRows(source, pixel_offset, header, 24, limits, &file_stride);
      !rows.ok()) {
    return rows;
  }
  Bitmap bitmap = Bitmap::Create(header.width, header.height, kBgr8, limits.pages);
  if (bitmap.empty()) return OutOfMemory(header.width, header.height);
  if (bitmap.stride() != file_stride) return RowsCutShort();
  if (header.order == RowOrder::kTopDown) {
    if (!source.ReadAt(pixel_offset, bitmap.Pixels(),
                       file_stride * static_cast<size_t>(header.height))) {
      return RowsCutShort();
    }
    return bitmap;
  }
  // The file's first row is the picture's bottom row.
  for (int32_t i = 0; i < header.height; ++i) {
    if (!source.ReadAt(pixel_offset + uint64_t{static_cast<uint32_t>(i)} * file_stride,
                       bitmap.Row(header.height - 1 - i), file_stride)) {
      return RowsCutShort();
    }
  }
  return bitmap;
}

}  // namespace wt

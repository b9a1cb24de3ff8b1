// The info header of a device-independent bitmap, as BMP files and the
// bitmap entries of icon files carry it: read, checked and made plain.
//
// Header sizes 12 (the old OS/2 layout, 16-bit sizes and 3-byte palette
// entries), 16 and 64 (OS/2 2.x), 40, 52, 56, 108 and 124 are read. Only what
// the reader can decode passes: 1, 2, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed, RLE8, RLE4 or bit fields with sound masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/bitmap.h"
#include "core/byte_source.h"
#include "core/status.h"

namespace wt {

enum class DibCompression { kNone, kRle8, kRle4, kBitfields };

enum class RowOrder { kTopDown, kBottomUp };

// Bytes a stored row takes: width × bits rounded up to whole 32-bit words.
// 0 when the row would not fit a size_t.
size_t DibStride(uint32_t width, int bits_per_pixel);

// Where each channel lives in a 16- or 32-bit pixel read as a little-endian
// number. Colour masks are never 0; every mask is one run of set bits that
// fits the pixel; alpha 0 means no alpha.
struct DibMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t alpha = 0;
};

struct DibHeader {
  int32_t width = 0;   // > 0
  int32_t height = 0;  // rows, > 0 whatever the order
  RowOrder order = RowOrder::kBottomUp;
  int bits_per_pixel = 0;
  DibCompression compression = DibCompression::kNone;
  DibMasks masks;                  // 16 and 32 bits: the masks or the defaults
  uint32_t colours_used = 0;       // 0 when absent (the palette is implied)
  uint32_t palette_entry_size = 4;  // bytes; 3 for the 12-byte header
  uint32_t image_size = 0;         // bytes of pixel data, 0 when not given
  int32_t x_density = 0;           // pixels per metre, as stored
  int32_t y_density = 0;
  // Bytes from the header's start to the palette: the header and any masks
  // that follow it.
  uint32_t palette_start = 0;
};

// Reads and checks the info header at `offset` (and the masks that may
// follow it). kDamaged for what is not sound: unknown header size, planes
// other than 1, width not positive, height 0 or INT32_MIN, an unknown depth,
// compression that does not fit the depth or is RLE with top-down rows, bad
// masks, bytes missing. kUnsupported for sound kinds this reader does not
// decode: 64 bits per pixel, embedded JPEG or PNG, CMYK, OS/2 Huffman and
// RLE24. The cause names no format; the caller puts its own before it.
[[nodiscard]] Status ReadDibHeader(const ByteSource& source, uint64_t offset,
                                   DibHeader* header);

// Reads `count` palette entries of `entry_size` bytes (blue, green, red[,
// unused]) from `offset`. Empty on a read failure with count > 0.
std::vector<Colour> ReadPalette(const ByteSource& source, uint64_t offset,
                                uint32_t count, uint32_t entry_size);

// Number of palette entries a depth can index: 2^bits up to 8 bits, else 0.
inline uint32_t PaletteCapacity(int bits_per_pixel) {
  return bits_per_pixel <= 8 ? uint32_t{1} << bits_per_pixel : 0;
}

}  // namespace wt

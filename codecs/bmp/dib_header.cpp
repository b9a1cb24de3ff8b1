/*
 * Reads the info header of a device-independent bitmap from a byte source, checks it and fills a
 * DibHeader; palette reading and stride arithmetic are separate helpers. ReadDibHeader reads the
 * size field first, picks the field layout by it, and checks planes, dimensions and depth.
 * MapCompression then turns the stored code into a DibCompression or a refusal. For bit fields the
 * masks are gathered from inside the header and from the bytes after it, which moves palette_start
 * past them. The caller's DibHeader is written only when every check passes.
 */
#include "codecs/bmp/dib_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>
#include <utility>

namespace wt {
namespace {

// Compression codes as stored in the header.
constexpr uint32_t kStoredRgb = 0;
constexpr uint32_t kStoredRle8 = 1;
constexpr uint32_t kStoredRle4 = 2;
constexpr uint32_t kStoredBitfields = 3;
constexpr uint32_t kStoredJpeg = 4;
constexpr uint32_t kStoredPng = 5;
constexpr uint32_t kStoredAlphaBitfields = 6;
constexpr uint32_t kStoredCmyk = 11;
constexpr uint32_t kStoredCmykRle8 = 12;
constexpr uint32_t kStoredCmykRle4 = 13;

constexpr uint32_t kOs2Version2HeaderSize = 64;

// Only these sizes are read. 124 is the largest, which is what bounds the buffer in ReadDibHeader.
bool IsKnownHeaderSize(uint32_t size) {
  switch (size) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
      return true;
  }
  return false;
}

bool IsKnownDepth(int bits) {
  switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      return true;
  }
  return false;
}

// One run of set bits inside the pixel's own bits.
bool IsSoundMask(uint32_t mask, int bits_per_pixel) {
  if (mask == 0) return false;
  // A pixel of fewer than 32 bits may have no mask bits above its depth: at 16 bits, 0x1F0000 >>
  // 16 is 0x1F, so that mask is refused. At 32 bits the shift would be undefined, hence the guard.
  if (bits_per_pixel < 32 && (mask >> bits_per_pixel) != 0) return false;
  // Shifting out the trailing zeros moves the run to bit 0, and a single run plus one shares no
  // bit with it. 0x07E0 gives 0x3F, and 0x3F & 0x40 is 0. A split 0xF00F stays 0xF00F, and 0xF00F
  // & 0xF010 is 0xF000, so it is refused.
  const uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0;
}

bool AreSoundMasks(const DibMasks& masks, int bits_per_pixel) {
  return IsSoundMask(masks.red, bits_per_pixel) &&
         IsSoundMask(masks.green, bits_per_pixel) &&
         IsSoundMask(masks.blue, bits_per_pixel) &&
         (masks.alpha == 0 || IsSoundMask(masks.alpha, bits_per_pixel));
}

// These are the masks for a file that states none: 5-5-5 at 16 bits, and one byte per channel at
// every other depth.
DibMasks DefaultMasks(int bits_per_pixel) {
  if (bits_per_pixel == 16) return {0x7C00, 0x03E0, 0x001F, 0};
  return {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

Status Damaged(std::string cause) { return {StatusCode::kDamaged, std::move(cause)}; }

Status NotRead(std::string what) {
  return {StatusCode::kUnsupported, std::move(what) + " are not read"};
}

// Maps the stored compression to ours, or says why it is refused. The
// 64-byte OS/2 header gives codes 3 and 4 other meanings (Huffman 1D and
// RLE24), neither of which is read.
Status MapCompression(uint32_t stored, uint32_t header_size, int bits,
                      DibCompression* compression) {
  const bool os2 = header_size == kOs2Version2HeaderSize;
  switch (stored) {
    case kStoredRgb:
      *compression = DibCompression::kNone;
      return Status::Ok();
    case kStoredRle8:
      *compression = DibCompression::kRle8;
      if (bits == 8) return Status::Ok();
      return Damaged("RLE8 at " + std::to_string(bits) + " bits per pixel");
    case kStoredRle4:
      *compression = DibCompression::kRle4;
      if (bits == 4) return Status::Ok();
      return Damaged("RLE4 at " + std::to_string(bits) + " bits per pixel");
    case kStoredBitfields:
    case kStoredAlphaBitfields:
      if (os2) {
        return stored == kStoredBitfields ? NotRead("Huffman-coded OS/2 pixels")
                                          : Damaged("alpha bit fields in an OS/2 header");
      }
      *compression = DibCompression::kBitfields;
      if (bits == 16 || bits == 32) return Status::Ok();
      return Damaged("bit fields at " + std::to_string(bits) + " bits per pixel");
    case kStoredJpeg:
      return NotRead(os2 ? "RLE24 OS/2 pixels" : "embedded JPEG pixels");
    case kStoredPng:
      return NotRead("embedded PNG pixels");
    case kStoredCmyk:
    case kStoredCmykRle8:
    case kStoredCmykRle4:
      return NotRead("CMYK pixels");
  }
  return Damaged("unknown compression " + std::to_string(stored));
}

}  // namespace

// The product is taken in 64 bits, so no width can wrap it. Width 3 at 24 bits is 72 bits, and (72
// + 31) / 32 is 3 words, 12 bytes. Width 10 at 1 bit is one word, 4 bytes.
size_t DibStride(uint32_t width, int bits_per_pixel) {
  const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(bits_per_pixel);
  const uint64_t stride = (bits + 31) / 32 * 4;
  if (stride > std::numeric_limits<size_t>::max()) return 0;
  return static_cast<size_t>(stride);
}

Status ReadDibHeader(const ByteSource& source, uint64_t offset, DibHeader* header) {
  std::array<uint8_t, 124> bytes{};
  // The first 4 bytes give the header's size. Only a known size, at most 124, is then read whole
  // into the buffer.
  if (!source.ReadAt(offset, bytes.data(), 4)) return Damaged("info header cut short");
  const uint32_t size = Get32(bytes.data());
  if (!IsKnownHeaderSize(size)) {
    return Damaged("unknown info header size " + std::to_string(size));
  }
  if (!source.ReadAt(offset, bytes.data(), size)) return Damaged("info header cut short");
  DibHeader h;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t stored_compression = kStoredRgb;
  // The 12-byte header holds unsigned 16-bit sizes, so its width is never negative and its height
  // never marks top-down rows. Its palette entries have no fourth byte.
  if (size == 12) {
    width = Get16(&bytes[4]);
    height = Get16(&bytes[6]);
    planes = Get16(&bytes[8]);
    h.bits_per_pixel = Get16(&bytes[10]);
    h.palette_entry_size = 3;
  } else {
    width = static_cast<int32_t>(Get32(&bytes[4]));
    height = static_cast<int32_t>(Get32(&bytes[8]));
    planes = Get16(&bytes[12]);
    h.bits_per_pixel = Get16(&bytes[14]);
  }
  // The 16-byte header ends here; the fields after it are those of the
  // 40-byte header, as far as the header reaches.
  if (size >= 20) stored_compression = Get32(&bytes[16]);
  if (size >= 24) h.image_size = Get32(&bytes[20]);
  if (size >= 32) {
    h.x_density = static_cast<int32_t>(Get32(&bytes[24]));
    h.y_density = static_cast<int32_t>(Get32(&bytes[28]));
  }
  if (size >= 36) h.colours_used = Get32(&bytes[32]);

  if (planes != 1) return Damaged(std::to_string(planes) + " colour planes");
  if (width <= 0) return Damaged("width " + std::to_string(width));
  // INT32_MIN is refused because its negation does not fit the int32_t height.
  if (height == 0 || height == std::numeric_limits<int32_t>::min()) {
    return Damaged("height " + std::to_string(height));
  }
  if (h.bits_per_pixel == 64) return NotRead("64-bit pixels");
  if (!IsKnownDepth(h.bits_per_pixel)) {
    // Embedded JPEG and PNG pixels state no depth of their own.
    if (h.bits_per_pixel == 0 &&
        (stored_compression == kStoredJpeg || stored_compression == kStoredPng)) {
      // Codes 4 and 5 both map to a not-read status, so such a file is refused as unsupported
      // rather than as damaged for its depth of 0.
      return MapCompression(stored_compression, size, h.bits_per_pixel, &h.compression);
    }
    return Damaged(std::to_string(h.bits_per_pixel) + " bits per pixel");
  }
  if (Status compression =
          MapCompression(stored_compression, size, h.bits_per_pixel, &h.compression);
      !compression.ok()) {
    return compression;
  }
  h.width = static_cast<int32_t>(width);
  // A negative height marks top-down rows and its magnitude is the row count: -2 gives 2 top-down
  // rows, 2 gives 2 bottom-up rows.
  h.height = static_cast<int32_t>(height < 0 ? -height : height);
  h.order = height < 0 ? RowOrder::kTopDown : RowOrder::kBottomUp;
  // RLE rows run from the bottom; a top-down RLE picture is not defined.
  if (h.order == RowOrder::kTopDown && (h.compression == DibCompression::kRle8 ||
                                        h.compression == DibCompression::kRle4)) {
    return Damaged("top-down run-length data");
  }

  // Without bit fields, the palette follows the header directly.
  h.palette_start = size;
  h.masks = DefaultMasks(h.bits_per_pixel);
  if (h.compression == DibCompression::kBitfields) {
    // Masks inside the header (from the 52-byte one on), the rest after it.
    const uint32_t wanted = stored_compression == kStoredAlphaBitfields ? 4 : 3;
    // A 52-byte header holds the red, green and blue masks at bytes 40 to 51; 56 bytes and up hold
    // alpha too, at 52 to 55. For a 40-byte header with code 3, inside is 0 and after is 3, so 12
    // bytes are read at offset + 40 and the palette starts at 52.
    const uint32_t inside = size >= 56 ? 4 : size >= 52 ? 3 : 0;
    const uint32_t after = wanted > inside ? wanted - inside : 0;
    std::array<uint8_t, 16> masks{};
    std::copy_n(bytes.begin() + 40, 4 * std::min(inside, 4u), masks.begin());
    if (after > 0 && !source.ReadAt(offset + size, masks.data() + 4 * inside, 4 * after)) {
      return Damaged("bit field masks cut short");
    }
    h.palette_start = size + 4 * after;
    h.masks = {Get32(&masks[0]), Get32(&masks[4]), Get32(&masks[8]),
               std::max(inside, wanted) >= 4 ? Get32(&masks[12]) : 0};
    if (!AreSoundMasks(h.masks, h.bits_per_pixel)) return Damaged("unusable bit field masks");
  }
  *header = h;
  return Status::Ok();
}

std::vector<Colour> ReadPalette(const ByteSource& source, uint64_t offset,
                                uint32_t count, uint32_t entry_size) {
  std::vector<uint8_t> bytes(size_t{count} * entry_size);
  if (!source.ReadAt(offset, bytes.data(), bytes.size())) return {};
  std::vector<Colour> palette(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = &bytes[size_t{i} * entry_size];
    // Entries are stored blue, green, red, then any fourth byte, which is ignored.
    palette[i] = MakeColour(entry[2], entry[1], entry[0]);
  }
  return palette;
}

}  // namespace wt

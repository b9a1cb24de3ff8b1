#include "codecs/bmp/bmp_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "codecs/bmp/bmp_rle.h"
#include "image/byte_source.h"
#include "codecs/bmp/dib_header.h"
#include "codecs/bmp/dib_pixels.h"
#include "image/memory_limit.h"

namespace wt {
namespace {

constexpr uint64_t kFileHeaderSize = 14;

// Pixels said to be more than this many times wider than tall, or the
// reverse, come from a damaged or crafted header, not from any scanner or
// screen.
constexpr int64_t kMaxPixelAspect = 1000;

// Run-length data can end the picture early and leave the rest at index 0,
// so a few bytes could claim a picture of gigapixels: a decompression bomb
// that then costs the trim and the save seconds to minutes. Up to
// kRleFreePixels anything goes; beyond, the data must hold at least one byte
// per kRlePixelsPerByte pixels. An encoder that writes every pixel needs 2
// bytes per 255 pixels at best, so only data that skips most of a big
// picture is refused.
constexpr uint64_t kRleFreePixels = uint64_t{1} << 24;
constexpr uint64_t kRlePixelsPerByte = 256;

bool IsPlausibleRle(const DibHeader& header, uint64_t data_bytes) {
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(header.width)} *
                          static_cast<uint32_t>(header.height);
  return pixels <= kRleFreePixels || pixels / kRlePixelsPerByte <= data_bytes;
}

bool HasSanePixelAspect(const DibHeader& header) {
  const int64_t x = header.x_density;
  const int64_t y = header.y_density;
  if (x <= 0 || y <= 0) return true;  // not given
  return x <= y * kMaxPixelAspect && y <= x * kMaxPixelAspect;
}

// The palette entries stored between the headers and the pixels, as many as
// the depth can index. An implied palette (no count given) is cut to what
// lies before the pixels, as the old OS/2 files with short palettes have it;
// a given count must lie there whole.
bool ReadBmpPalette(const ByteSource& source, const DibHeader& header,
                    uint64_t palette_offset, uint64_t pixel_offset,
                    std::vector<Colour>* palette) {
  const uint32_t capacity = PaletteCapacity(header.bits_per_pixel);
  if (capacity == 0) return true;  // direct colour: any palette is unused
  const uint64_t room = (pixel_offset - palette_offset) / header.palette_entry_size;
  uint64_t stored = header.colours_used;
  if (stored == 0) {
    stored = std::min<uint64_t>(capacity, room);
  } else if (stored > room) {
    return false;
  }
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(stored, capacity));
  *palette = ReadPalette(source, palette_offset, count, header.palette_entry_size);
  return palette->size() == count;
}

std::unique_ptr<Bitmap> DecodeRlePixels(const ByteSource& source,
                                        const DibHeader& header,
                                        uint64_t pixel_offset,
                                        const std::vector<Colour>& palette) {
  const uint32_t width = static_cast<uint32_t>(header.width);
  const uint32_t height = static_cast<uint32_t>(header.height);
  if (!PictureFitsMemory(width, height, header.bits_per_pixel)) return nullptr;
  const uint64_t available = source.Size() - pixel_offset;
  const uint64_t length = header.image_size != 0 ? header.image_size : available;
  if (length > std::numeric_limits<size_t>::max() || !IsPlausibleRle(header, length)) {
    return nullptr;
  }
  std::vector<uint8_t> storage;
  const std::span<const uint8_t> data =
      source.View(pixel_offset, static_cast<size_t>(length), storage);
  if (data.size() != length) return nullptr;
  std::unique_ptr<Bitmap> bitmap =
      Bitmap::CreateDib(header.width, header.height, header.bits_per_pixel,
                        RowOrder::kBottomUp, palette);
  if (!bitmap || !DecodeRle(data, static_cast<uint32_t>(palette.size()), *bitmap)) {
    return nullptr;
  }
  return bitmap;
}

std::unique_ptr<Bitmap> DecodeBmpSource(const ByteSource& source,
                                        PictureMetadata* metadata) {
  std::array<uint8_t, kFileHeaderSize> file_header{};
  if (!source.ReadAt(0, file_header.data(), file_header.size()) ||
      file_header[0] != 'B' || file_header[1] != 'M') {
    return nullptr;
  }
  // A file shorter than it says it is was cut short. (Some writers store
  // a smaller size, the headers' only; that is harmless.)
  if (Get32(&file_header[2]) > source.Size()) return nullptr;
  const uint64_t pixel_offset = Get32(&file_header[10]);

  DibHeader header;
  if (!ReadDibHeader(source, kFileHeaderSize, &header) || !HasSanePixelAspect(header)) {
    return nullptr;
  }
  const uint64_t palette_offset = kFileHeaderSize + header.palette_start;
  if (pixel_offset < palette_offset || pixel_offset > source.Size()) return nullptr;
  // A stated pixel data size beyond the end of the file: cut short too.
  if (!source.Holds(pixel_offset, header.image_size)) return nullptr;

  if (metadata != nullptr && header.x_density > 0 && header.y_density > 0) {
    metadata->resolution = MakeResolution(Resolution::Unit::kPerMetre,
                                          static_cast<uint32_t>(header.x_density),
                                          static_cast<uint32_t>(header.y_density));
  }
  std::vector<Colour> palette;
  if (!ReadBmpPalette(source, header, palette_offset, pixel_offset, &palette)) {
    return nullptr;
  }
  if (header.compression == DibCompression::kRle8 ||
      header.compression == DibCompression::kRle4) {
    return DecodeRlePixels(source, header, pixel_offset, palette);
  }
  return ReadDibRows(source, pixel_offset, header, palette);
}

}  // namespace

std::unique_ptr<Bitmap> LoadBmpFile(const char* path, PictureMetadata* metadata) {
  FileSource source(path);
  if (!source.IsOpen()) return nullptr;
  return DecodeBmpSource(source, metadata);
}

std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> bytes) {
  return DecodeBmpSource(MemorySource(bytes), nullptr);
}

}  // namespace wt

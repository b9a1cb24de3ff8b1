#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp/bmp_rle.h"
#include "codecs/bmp/dib_header.h"
#include "codecs/bmp/dib_pixels.h"
#include "codecs/bmp/dib_status.h"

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

Status Damaged(std::string cause) { return {StatusCode::kDamaged, std::move(cause)}; }

// The palette entries stored between the headers and the pixels, as many as
// the depth can index. An implied palette (no count given) is cut to what
// lies before the pixels, as the old OS/2 files with short palettes have it;
// a given count must lie there whole.
Status ReadBmpPalette(const ByteSource& source, const DibHeader& header,
                      uint64_t palette_offset, uint64_t pixel_offset,
                      std::vector<Colour>* palette) {
  const uint32_t capacity = PaletteCapacity(header.bits_per_pixel);
  if (capacity == 0) return Status::Ok();  // direct colour: any palette is unused
  const uint64_t room = (pixel_offset - palette_offset) / header.palette_entry_size;
  uint64_t stored = header.colours_used;
  if (stored == 0) {
    stored = std::min<uint64_t>(capacity, room);
  } else if (stored > room) {
    return Damaged("a palette of " + std::to_string(stored) + " colours runs into the pixels");
  }
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(stored, capacity));
  *palette = ReadPalette(source, palette_offset, count, header.palette_entry_size);
  if (palette->size() != count) return Damaged("palette cut short");
  return Status::Ok();
}

// Run-length data as palette indices at the file's depth, every pixel the
// data skips left at index 0.
Result<Bitmap> DecodeRlePixels(const ByteSource& source, const DibHeader& header,
                               uint64_t pixel_offset, const std::vector<Colour>& palette,
                               const Limits& limits) {
  const auto width = static_cast<uint32_t>(header.width);
  const auto height = static_cast<uint32_t>(header.height);
  if (!PictureFitsMemory(width, height, header.bits_per_pixel, limits)) {
    return BeyondMemoryLimit(width, height);
  }
  const uint64_t available = source.Size() - pixel_offset;
  const uint64_t length = header.image_size != 0 ? header.image_size : available;
  if (length > std::numeric_limits<size_t>::max() || !IsPlausibleRle(header, length)) {
    return Damaged(std::to_string(length) + " bytes of run-length data for " +
                   std::to_string(width) + " × " + std::to_string(height) + " pixels");
  }
  std::vector<uint8_t> storage;
  const std::span<const uint8_t> data =
      source.View(pixel_offset, static_cast<size_t>(length), storage);
  if (data.size() != length) return Damaged("run-length data cut short");
  Bitmap bitmap = Bitmap::Create(
      header.width, header.height,
      {Channels::kPalette, static_cast<uint8_t>(header.bits_per_pixel)}, limits.pages);
  if (bitmap.empty()) return OutOfMemory(width, height);
  bitmap.SetPalette(OpaqueEntries(palette));
  if (Status decoded = DecodeRle(data, static_cast<uint32_t>(palette.size()), bitmap);
      !decoded.ok()) {
    return decoded;
  }
  return bitmap;
}

// The picture held as the file stores it: palette indices at their depth
// (run-length data included) with the palette, 24-bit rows as they are, and
// 16- and 32-bit pixels as blue, green, red, with alpha only where an alpha
// mask shows transparency (dib_pixels.h), top row first.
Result<Bitmap> DecodePixels(const ByteSource& source, const DibHeader& header,
                            uint64_t pixel_offset, const std::vector<Colour>& palette,
                            const Limits& limits) {
  if (header.compression == DibCompression::kRle8 ||
      header.compression == DibCompression::kRle4) {
    return DecodeRlePixels(source, header, pixel_offset, palette, limits);
  }
  return ReadDibRows(source, pixel_offset, header, palette, limits, DibAlpha::kWhereShown);
}

Result<Picture> DecodeBmpPicture(const ByteSource& source, const Limits& limits) {
  std::array<uint8_t, kFileHeaderSize> file_header{};
  const size_t got = static_cast<size_t>(std::min<uint64_t>(source.Size(), kFileHeaderSize));
  if (!source.ReadAt(0, file_header.data(), got)) return Damaged("the file could not be read");
  if (!HasBmpSignature({file_header.data(), got})) {
    return Result<Picture>(StatusCode::kUnknownFormat, "not a BMP file");
  }
  if (got < kFileHeaderSize) return Damaged("file header cut short");
  // A file shorter than it says it is was cut short. (Some writers store
  // a smaller size, the headers' only; that is harmless.)
  const uint32_t file_size = Get32(&file_header[2]);
  if (file_size > source.Size()) {
    return Damaged("file cut short: " + std::to_string(source.Size()) + " of " +
                   std::to_string(file_size) + " bytes");
  }
  const uint64_t pixel_offset = Get32(&file_header[10]);

  DibHeader header;
  if (Status read = ReadDibHeader(source, kFileHeaderSize, &header); !read.ok()) return read;
  if (!HasSanePixelAspect(header)) {
    return Damaged("pixels far from square: " + std::to_string(header.x_density) + " × " +
                   std::to_string(header.y_density) + " per metre");
  }
  const uint64_t palette_offset = kFileHeaderSize + header.palette_start;
  if (pixel_offset < palette_offset || pixel_offset > source.Size()) {
    return Damaged("pixel data offset " + std::to_string(pixel_offset) + " outside " +
                   std::to_string(palette_offset) + ".." + std::to_string(source.Size()));
  }
  // A stated pixel data size beyond the end of the file: cut short too.
  if (!source.Holds(pixel_offset, header.image_size)) return Damaged("pixel data cut short");

  Picture picture;
  if (header.x_density > 0 && header.y_density > 0) {
    picture.metadata.resolution = MakeResolution(Resolution::Unit::kPerMetre,
                                                 static_cast<uint32_t>(header.x_density),
                                                 static_cast<uint32_t>(header.y_density));
  }
  std::vector<Colour> palette;
  if (Status read = ReadBmpPalette(source, header, palette_offset, pixel_offset, &palette);
      !read.ok()) {
    return read;
  }
  Result<Bitmap> pixels = DecodePixels(source, header, pixel_offset, palette, limits);
  if (!pixels.ok()) return pixels.status();
  picture.pixels = std::move(pixels.value());
  return picture;
}

}  // namespace

Result<Picture> DecodeBmp(const ByteSource& source, const Limits& limits) {
  Result<Picture> picture = DecodeBmpPicture(source, limits);
  if (!picture.ok()) return InFormat("BMP", picture.status());
  return picture;
}

}  // namespace wt

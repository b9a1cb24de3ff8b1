#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp/bmp_rle.h"
#include "codecs/bmp/dib_bitmap.h"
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

Result<DibBitmap> DecodeRlePixels(const ByteSource& source, const DibHeader& header,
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
  DibBitmap bitmap = DibBitmap::Create(header.width, header.height, header.bits_per_pixel,
                                       RowOrder::kBottomUp, palette, {}, limits.pages);
  if (bitmap.empty()) return OutOfMemory(width, height);
  if (Status decoded = DecodeRle(data, static_cast<uint32_t>(palette.size()), bitmap);
      !decoded.ok()) {
    return decoded;
  }
  return bitmap;
}

// True when a 32-bit bitmap's fourth bytes make it partly transparent: some
// is not 255 (else it is opaque), and some is not 0 (all 0 is a mask stated
// and left empty).
bool ShowsTransparency(const DibBitmap& dib) {
  bool some_not_opaque = false;
  bool some_not_clear = false;
  for (int32_t y = 0; y < dib.Height(); ++y) {
    const uint8_t* row = dib.Row(y);
    for (int32_t x = 0; x < dib.Width(); ++x) {
      const uint8_t alpha = row[4 * static_cast<size_t>(x) + 3];
      some_not_opaque |= alpha != 255;
      some_not_clear |= alpha != 0;
    }
    if (some_not_opaque && some_not_clear) return true;
  }
  return false;
}

// True when every colour of the palette is a grey.
bool IsGreyPalette(const std::vector<Colour>& palette) {
  return !palette.empty() && std::all_of(palette.begin(), palette.end(), [](Colour c) {
    return RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c);
  });
}

// The picture's colours as blue, green, red rows, top row first, or with
// alpha as blue, green, red, alpha rows. 24-bit rows are stored as the
// bitmap holds them: they are read straight in. Only bit fields with an
// alpha mask give alpha (BI_RGB's fourth byte is unused, whatever it holds),
// and not when every alpha is 255 (an opaque picture reads as one without a
// mask) or, as browsers read them, when every alpha is 0: such files come
// from writers that state a mask and leave it empty.
Result<Bitmap> DecodePixels(const ByteSource& source, const DibHeader& header,
                            uint64_t pixel_offset, const std::vector<Colour>& palette,
                            const Limits& limits) {
  const bool rle = header.compression == DibCompression::kRle8 ||
                   header.compression == DibCompression::kRle4;
  if (!rle && header.bits_per_pixel == 24) {
    return ReadBgr24Rows(source, pixel_offset, header, limits);
  }
  const Result<DibBitmap> dib =
      rle ? DecodeRlePixels(source, header, pixel_offset, palette, limits)
          : ReadDibRows(source, pixel_offset, header, palette, limits);
  if (!dib.ok()) return dib.status();
  const bool alpha = header.compression == DibCompression::kBitfields &&
                     header.masks.alpha != 0 && dib.value().BitsPerPixel() == 32 &&
                     ShowsTransparency(dib.value());
  Bitmap bitmap = ToBitmap(dib.value(), alpha ? kBgra8 : kBgr8,
                           limits.pages);
  if (bitmap.empty()) return OutOfMemory(header.width, header.height);
  return bitmap;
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
  picture.coding.colour.alpha = picture.pixels.layout() == kBgra8;
  if (header.bits_per_pixel <= 8 && IsGreyPalette(palette)) {
    picture.coding.colour.kind = ColourModel::Kind::kGrey;
  }
  return picture;
}

}  // namespace

bool HasBmpSignature(std::span<const uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

Result<Picture> DecodeBmp(const ByteSource& source, const Limits& limits) {
  Result<Picture> picture = DecodeBmpPicture(source, limits);
  if (!picture.ok()) return InFormat("BMP", picture.status());
  return picture;
}

}  // namespace wt

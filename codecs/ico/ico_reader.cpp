#include "codecs/ico/ico_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp/dib_header.h"
#include "codecs/bmp/dib_pixels.h"
#include "codecs/bmp/dib_status.h"
#include "codecs/png/png_codec.h"
#include "core/limits.h"
#include "core/pixel_rows.h"

namespace wt {
namespace {

constexpr uint64_t kDirectoryHeaderSize = 6;
constexpr uint64_t kEntrySize = 16;
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, chunk length, "IHDR", width, height, bit depth, colour type.
constexpr size_t kPngHeadSize = 26;

struct Entry {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool png = false;
  uint64_t width = 0;   // of the icon, from its payload
  uint64_t height = 0;
  int bits = 0;         // bits per pixel, from its payload
  DibHeader dib;        // bitmap payloads only; its height is twice the icon's
};

Status Damaged(std::string cause) { return {StatusCode::kDamaged, std::move(cause)}; }

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Size and bits per pixel of a PNG payload, from its header chunk.
Status DescribePng(const uint8_t* head, Entry* entry) {
  if (std::memcmp(head + 12, "IHDR", 4) != 0) return Damaged("PNG without its header chunk");
  int channels = 0;
  switch (head[25]) {
    case 0: case 3: channels = 1; break;  // grey, palette
    case 4: channels = 2; break;          // grey and alpha
    case 2: channels = 3; break;          // RGB
    case 6: channels = 4; break;          // RGB and alpha
    default: return Damaged("PNG of colour type " + std::to_string(head[25]));
  }
  entry->png = true;
  entry->width = BigEndian32(head + 16);
  entry->height = BigEndian32(head + 20);
  entry->bits = head[24] * channels;
  if (entry->width == 0 || entry->height == 0) {
    return Damaged("PNG of " + std::to_string(entry->width) + " × " +
                   std::to_string(entry->height) + " pixels");
  }
  return Status::Ok();
}

// Reads enough of the entry's payload to know its kind, size and depth.
// Bitmap payloads hold the colour rows and then the AND mask, so their
// stated height is twice the icon's.
Status DescribeEntry(const ByteSource& payload, Entry* entry) {
  std::array<uint8_t, kPngHeadSize> head{};
  if (payload.ReadAt(0, head.data(), kPngSignature.size()) &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) {
    if (!payload.ReadAt(0, head.data(), head.size())) return Damaged("PNG header cut short");
    return DescribePng(head.data(), entry);
  }
  DibHeader& dib = entry->dib;
  if (Status read = ReadDibHeader(payload, 0, &dib); !read.ok()) return read;
  if (dib.compression != DibCompression::kNone) return Damaged("compressed bitmap");
  if (dib.order != RowOrder::kBottomUp) return Damaged("top-down bitmap");
  if (dib.height % 2 != 0) {
    return Damaged("bitmap of odd height " + std::to_string(dib.height) +
                   " for its colour rows and mask");
  }
  entry->width = static_cast<uint64_t>(dib.width);
  entry->height = static_cast<uint64_t>(dib.height / 2);
  entry->bits = dib.bits_per_pixel;
  return Status::Ok();
}

// Larger pictures first, then more colours.
bool IsBetter(const Entry& candidate, const Entry& best) {
  const uint64_t candidate_area = candidate.width * candidate.height;
  const uint64_t best_area = best.width * best.height;
  if (candidate_area != best_area) return candidate_area > best_area;
  return candidate.bits > best.bits;
}

// The directory and what each entry holds; refused unless every entry is a
// payload this reader knows, lying inside the file after the directory.
Status ReadDirectory(const ByteSource& source, std::vector<Entry>* entries) {
  std::array<uint8_t, kDirectoryHeaderSize> head{};
  if (!source.ReadAt(0, head.data(), head.size()) || !HasIcoSignature(head)) {
    return {StatusCode::kUnknownFormat, "not an icon file"};
  }
  const uint16_t count = Get16(&head[4]);
  const uint64_t directory_end = kDirectoryHeaderSize + kEntrySize * count;
  std::vector<uint8_t> directory(kEntrySize * count);
  if (!source.ReadAt(kDirectoryHeaderSize, directory.data(), directory.size())) {
    return Damaged("directory of " + std::to_string(count) + " entries cut short");
  }
  entries->resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* stored = &directory[kEntrySize * i];
    Entry& entry = (*entries)[i];
    entry.size = Get32(stored + 8);
    entry.offset = Get32(stored + 12);
    const std::string name = "entry " + std::to_string(i + 1);
    if (entry.size == 0 || entry.offset < directory_end ||
        !source.Holds(entry.offset, entry.size)) {
      return Damaged(name + " lies outside the file");
    }
    if (Status described = DescribeEntry(WindowSource(source, entry.offset, entry.size), &entry);
        !described.ok()) {
      return {described.code(), name + ": " + described.cause()};
    }
  }
  return Status::Ok();
}

// True when some pixel's fourth byte is not 0: a 32-bit entry's alpha. An
// entry whose fourth bytes are all 0 is drawn through its AND mask instead.
bool HasAlpha(const Bitmap& bitmap) {
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    const uint8_t* pixel = bitmap.Row(y);
    for (int32_t x = 0; x < bitmap.width(); ++x, pixel += 4) {
      if (pixel[3] != 0) return true;
    }
  }
  return false;
}

// Alpha from the AND mask (bottom-up rows of 1 bit a pixel, padded to 4
// bytes): a set bit is a transparent pixel, whatever colour it holds.
Status AlphaFromMask(const ByteSource& payload, uint64_t mask_offset, Bitmap* bitmap) {
  const auto width = static_cast<uint32_t>(bitmap->width());
  const size_t stride = DibStride(width, 1);
  std::vector<uint8_t> row(stride);
  for (int32_t y = 0; y < bitmap->height(); ++y) {
    const auto from_bottom = static_cast<uint64_t>(bitmap->height() - 1 - y);
    if (!payload.ReadAt(mask_offset + uint64_t{stride} * from_bottom, row.data(), stride)) {
      return Damaged("mask rows cut short");
    }
    uint8_t* pixel = bitmap->Row(y);
    for (uint32_t x = 0; x < width; ++x, pixel += 4) {
      pixel[3] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255;
    }
  }
  return Status::Ok();
}

Result<Bitmap> DecodeBitmapEntry(const ByteSource& payload, const Entry& entry,
                                 const Limits& limits) {
  const DibHeader& dib = entry.dib;
  // The palette (or, above 8 bits, any stored colours, which go unused)
  // lies between the header and the colour rows.
  const uint32_t capacity = PaletteCapacity(dib.bits_per_pixel);
  const uint64_t stored = dib.colours_used != 0 ? dib.colours_used : capacity;
  const uint64_t pixel_offset = dib.palette_start + stored * dib.palette_entry_size;
  std::vector<Colour> palette;
  if (capacity > 0) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(stored, capacity));
    palette = ReadPalette(payload, dib.palette_start, count, dib.palette_entry_size);
    if (palette.size() != count) return Damaged("palette cut short");
  }
  DibHeader colour_header = dib;
  colour_header.height = dib.height / 2;
  const auto width = static_cast<uint32_t>(dib.width);
  const auto height = static_cast<uint64_t>(colour_header.height);
  // The rows at their own depth and the picture with alpha beside them.
  if (!PictureFitsMemory(width, height, 32, limits)) return BeyondMemoryLimit(width, height);
  Result<Bitmap> colour =
      ReadDibRows(payload, pixel_offset, colour_header, palette, limits, DibAlpha::kFourthByte);
  if (!colour.ok()) return colour.status();
  const uint64_t mask_offset =
      pixel_offset + uint64_t{DibStride(width, dib.bits_per_pixel)} * height;
  const uint64_t mask_size = uint64_t{DibStride(width, 1)} * height;
  const bool has_mask = payload.Holds(mask_offset, mask_size);
  // A 32-bit entry may end after its colour rows, as some tools write them:
  // its alpha says it all. Any other needs its mask.
  if (!has_mask && dib.bits_per_pixel != 32) return Damaged("mask rows cut short");

  // A 32-bit entry's rows are read with their fourth byte; any other is
  // expanded, its alpha then taken from the mask.
  Bitmap shown = std::move(colour.value());
  if (shown.layout() != kBgra8) {
    Bitmap expanded = Bitmap::Create(shown.width(), shown.height(), kBgra8, limits.pages);
    if (expanded.empty()) return OutOfMemory(width, height);
    for (int32_t y = 0; y < shown.height(); ++y) ExpandRow(shown.View(), y, expanded.Row(y));
    shown = std::move(expanded);
  }
  if (dib.bits_per_pixel != 32 || !HasAlpha(shown)) {
    // Every fourth byte 0 and no mask to say what shows: refused below.
    if (Status masked = AlphaFromMask(payload, mask_offset, &shown); !masked.ok()) return masked;
  }
  return shown;
}

Result<Picture> DecodeIcon(const ByteSource& source, const Limits& limits) {
  std::vector<Entry> entries;
  if (Status read = ReadDirectory(source, &entries); !read.ok()) return read;
  const Entry* best = &entries[0];
  for (const Entry& entry : entries) {
    if (IsBetter(entry, *best)) best = &entry;
  }
  const WindowSource payload(source, best->offset, best->size);
  const auto others = static_cast<uint32_t>(entries.size() - 1);
  if (best->png) {
    // Its own alpha, or none (opaque); an icon carries no metadata.
    Result<Picture> png = DecodePng(payload, limits);
    if (png.ok()) {
      png.value().metadata = PictureMetadata{};
      png.value().other_images = others;
    }
    return png;
  }
  Result<Bitmap> shown = DecodeBitmapEntry(payload, *best, limits);
  if (!shown.ok()) return shown.status();
  Picture picture;
  picture.pixels = std::move(shown.value());
  picture.other_images = others;
  return picture;
}

}  // namespace

Result<Picture> DecodeIco(const ByteSource& source, const Limits& limits) {
  Result<Picture> picture = DecodeIcon(source, limits);
  if (!picture.ok()) return InFormat("ICO", picture.status());
  return picture;
}

}  // namespace wt

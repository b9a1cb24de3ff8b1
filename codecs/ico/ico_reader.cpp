#include "codecs/ico/ico_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp/dib_bitmap.h"
#include "codecs/bmp/dib_header.h"
#include "codecs/bmp/dib_pixels.h"
#include "codecs/bmp/dib_status.h"
#include "codecs/ico/icon_over_black.h"
#include "codecs/png/png_codec.h"

namespace wt {
namespace {

constexpr uint64_t kDirectoryHeaderSize = 6;
constexpr uint64_t kEntrySize = 16;
constexpr uint16_t kIconType = 1;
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

// The colour rows of a 32-bit entry carry a fourth byte, perhaps alpha.
Result<Bitmap> ShownColourRows(const ByteSource& payload, uint64_t pixel_offset,
                               const DibHeader& header, std::span<const Colour> palette,
                               const Limits& limits) {
  if (header.bits_per_pixel == 24) return ReadBgr24Rows(payload, pixel_offset, header, limits);
  Result<DibBitmap> colour = ReadDibRows(payload, pixel_offset, header, palette, limits);
  if (!colour.ok()) return colour.status();
  const DibBitmap& dib = colour.value();
  Bitmap shown;
  if (dib.BitsPerPixel() == 32) {
    std::vector<const uint8_t*> rows(static_cast<size_t>(dib.Height()));
    for (int32_t y = 0; y < dib.Height(); ++y) rows[static_cast<size_t>(y)] = dib.Row(y);
    shown = ShownOverBlack(rows, dib.Width(), limits.pages);
  } else {
    shown = ToBitmap(dib, PixelFormat::kBgr24, limits.pages);
  }
  if (shown.empty()) return OutOfMemory(dib.Width(), dib.Height());
  return shown;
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
  Result<Bitmap> shown = ShownColourRows(payload, pixel_offset, colour_header, palette, limits);
  if (!shown.ok()) return shown;

  // Over black the AND mask changes no pixel (icon_over_black.h), but an
  // entry without all of its rows is cut short.
  const auto width = static_cast<uint32_t>(dib.width);
  const auto height = static_cast<uint64_t>(colour_header.height);
  const uint64_t mask_offset =
      pixel_offset + uint64_t{DibStride(width, dib.bits_per_pixel)} * height;
  const uint64_t mask_size = uint64_t{DibStride(width, 1)} * height;
  if (!payload.Holds(mask_offset, mask_size)) return Damaged("mask rows cut short");
  return shown;
}

// A PNG payload has no AND mask: with an alpha channel it shows by its
// alpha (ShownOverBlack), else as its colours are.
Result<Bitmap> DecodePngEntry(const ByteSource& payload, const Limits& limits,
                              std::vector<std::string>* warnings) {
  Result<Picture> png = DecodePng(payload, limits);
  if (!png.ok()) return png.status();
  Picture& picture = png.value();
  *warnings = std::move(picture.warnings);
  if (picture.pixels.format() == PixelFormat::kBgr24) return std::move(picture.pixels);
  const Bitmap& pixels = picture.pixels;
  std::vector<const uint8_t*> rows(static_cast<size_t>(pixels.height()));
  for (int32_t y = 0; y < pixels.height(); ++y) rows[static_cast<size_t>(y)] = pixels.Row(y);
  Bitmap shown = ShownOverBlack(rows, pixels.width(), limits.pages);
  if (shown.empty()) return OutOfMemory(pixels.width(), pixels.height());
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
  Picture picture;
  Result<Bitmap> shown = best->png ? DecodePngEntry(payload, limits, &picture.warnings)
                                   : DecodeBitmapEntry(payload, *best, limits);
  if (!shown.ok()) return shown.status();
  picture.pixels = std::move(shown.value());
  picture.keep_whole = true;
  return picture;
}

}  // namespace

bool HasIcoSignature(std::span<const uint8_t> head) {
  return head.size() >= kDirectoryHeaderSize && Get16(&head[0]) == 0 &&
         Get16(&head[2]) == kIconType && Get16(&head[4]) != 0;
}

Result<Picture> DecodeIco(const ByteSource& source, const Limits& limits) {
  Result<Picture> picture = DecodeIcon(source, limits);
  if (!picture.ok()) return InFormat("ICO", picture.status());
  return picture;
}

}  // namespace wt

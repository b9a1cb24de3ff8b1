#include "codecs/ico/ico_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/byte_source.h"
#include "codecs/bmp/dib_header.h"
#include "codecs/bmp/dib_pixels.h"
#include "image/file_ptr.h"
#include "image/image_loading.h"
#include "platform/picture_files.h"

namespace wt {
namespace {

constexpr uint64_t kDirectoryHeaderSize = 6;
constexpr uint64_t kEntrySize = 16;
constexpr uint16_t kIconType = 1;
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, chunk length, "IHDR", width, height, bit depth, colour type.
constexpr size_t kPngHeadSize = 26;

const std::array<Colour, 2> kMaskPalette = {MakeColour(0, 0, 0),
                                            MakeColour(255, 255, 255)};

struct Entry {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool png = false;
  uint64_t width = 0;   // of the icon, from its payload
  uint64_t height = 0;
  int bits = 0;         // bits per pixel, from its payload
  DibHeader dib;        // bitmap payloads only; its height is twice the icon's
};

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Size and bits per pixel of a PNG payload, from its header chunk.
bool DescribePng(const uint8_t* head, Entry* entry) {
  if (std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  int channels = 0;
  switch (head[25]) {
    case 0: case 3: channels = 1; break;  // grey, palette
    case 4: channels = 2; break;          // grey and alpha
    case 2: channels = 3; break;          // RGB
    case 6: channels = 4; break;          // RGB and alpha
    default: return false;
  }
  entry->png = true;
  entry->width = BigEndian32(head + 16);
  entry->height = BigEndian32(head + 20);
  entry->bits = head[24] * channels;
  return entry->width > 0 && entry->height > 0;
}

// Reads enough of the entry's payload to know its kind, size and depth.
// Bitmap payloads hold the colour rows and then the AND mask, so their
// stated height is twice the icon's.
bool DescribeEntry(const ByteSource& payload, Entry* entry) {
  std::array<uint8_t, kPngHeadSize> head{};
  if (payload.ReadAt(0, head.data(), kPngSignature.size()) &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) {
    return payload.ReadAt(0, head.data(), head.size()) && DescribePng(head.data(), entry);
  }
  DibHeader& dib = entry->dib;
  if (!ReadDibHeader(payload, 0, &dib) || dib.compression != DibCompression::kNone ||
      dib.order != RowOrder::kBottomUp || dib.height % 2 != 0) {
    return false;
  }
  entry->width = static_cast<uint64_t>(dib.width);
  entry->height = static_cast<uint64_t>(dib.height / 2);
  entry->bits = dib.bits_per_pixel;
  return true;
}

// Larger pictures first, then more colours.
bool IsBetter(const Entry& candidate, const Entry& best) {
  const uint64_t candidate_area = candidate.width * candidate.height;
  const uint64_t best_area = best.width * best.height;
  if (candidate_area != best_area) return candidate_area > best_area;
  return candidate.bits > best.bits;
}

// The directory and what each entry holds; false unless every entry is a
// payload this reader knows, lying inside the file after the directory.
bool ReadDirectory(const ByteSource& source, std::vector<Entry>* entries) {
  std::array<uint8_t, kDirectoryHeaderSize> head{};
  if (!source.ReadAt(0, head.data(), head.size()) || Get16(&head[0]) != 0 ||
      Get16(&head[2]) != kIconType || Get16(&head[4]) == 0) {
    return false;
  }
  const uint16_t count = Get16(&head[4]);
  const uint64_t directory_end = kDirectoryHeaderSize + kEntrySize * count;
  std::vector<uint8_t> directory(kEntrySize * count);
  if (!source.ReadAt(kDirectoryHeaderSize, directory.data(), directory.size())) {
    return false;
  }
  entries->resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* stored = &directory[kEntrySize * i];
    Entry& entry = (*entries)[i];
    entry.size = Get32(stored + 8);
    entry.offset = Get32(stored + 12);
    if (entry.size == 0 || entry.offset < directory_end ||
        !source.Holds(entry.offset, entry.size) ||
        !DescribeEntry(WindowSource(source, entry.offset, entry.size), &entry)) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<Icon> DecodeBitmapEntry(const ByteSource& payload, const Entry& entry) {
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
    if (palette.size() != count) return nullptr;
  }
  DibHeader colour_header = dib;
  colour_header.height = dib.height / 2;
  std::unique_ptr<Bitmap> colour = ReadDibRows(payload, pixel_offset, colour_header, palette);
  if (!colour) return nullptr;

  DibHeader mask_header;
  mask_header.width = colour_header.width;
  mask_header.height = colour_header.height;
  mask_header.bits_per_pixel = 1;
  const uint64_t mask_offset =
      pixel_offset + uint64_t{DibStride(static_cast<uint32_t>(dib.width), dib.bits_per_pixel)} *
                         static_cast<uint64_t>(colour_header.height);
  std::unique_ptr<Bitmap> mask = ReadDibRows(payload, mask_offset, mask_header, kMaskPalette);
  return Icon::Create(std::move(colour), std::move(mask));
}

// A PNG payload goes through the registered decoders; its alpha does what
// the AND mask would, so the mask keeps every pixel.
std::unique_ptr<Icon> DecodePngEntry(const ByteSource& payload) {
  std::vector<uint8_t> storage;
  const std::span<const uint8_t> bytes =
      payload.View(0, static_cast<size_t>(payload.Size()), storage);
  if (bytes.empty()) return nullptr;
  FilePtr stream(OpenMemoryStream(bytes.data(), bytes.size()));
  if (!stream) return nullptr;
  std::unique_ptr<Bitmap> colour = DecodeEmbeddedPicture(stream.get());
  if (!colour) return nullptr;
  std::unique_ptr<Bitmap> mask =
      Bitmap::CreateDib(colour->Width(), colour->Height(), 1, RowOrder::kTopDown, kMaskPalette);
  return Icon::Create(std::move(colour), std::move(mask));
}

std::unique_ptr<Icon> DecodeIcoSource(const ByteSource& source) {
  std::vector<Entry> entries;
  if (!ReadDirectory(source, &entries)) return nullptr;
  const Entry* best = &entries[0];
  for (const Entry& entry : entries) {
    if (IsBetter(entry, *best)) best = &entry;
  }
  const WindowSource payload(source, best->offset, best->size);
  return best->png ? DecodePngEntry(payload) : DecodeBitmapEntry(payload, *best);
}

}  // namespace

std::unique_ptr<Icon> LoadIconFile(const char* path) {
  FileSource source(path);
  if (!source.IsOpen()) return nullptr;
  return DecodeIcoSource(source);
}

std::unique_ptr<Icon> DecodeIco(std::span<const uint8_t> bytes) {
  return DecodeIcoSource(MemorySource(bytes));
}

}  // namespace wt

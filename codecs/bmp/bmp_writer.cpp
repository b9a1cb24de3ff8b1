#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "codecs/bmp/dib_header.h"
#include "core/pixel_rows.h"

namespace wt {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// The header that states an alpha mask and a colour space, which current
// systems read a 32-bit picture's alpha from.
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kSrgbColourSpace = 0x73524742;  // "sRGB"
constexpr uint32_t kIntentImages = 4;             // perceptual

// Rows handed to the sink at once: few enough writes for a big picture,
// little memory for a wide one.
constexpr size_t kRowsPerWrite = 64;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// How a view's rows become stored rows.
enum class StoredRows : uint8_t {
  kAsHeld,          // the view's bytes (indices of 1, 4, 8 bits; 8-bit BGR)
  kTwoBitsToFour,   // 2-bit samples or indices, one a nibble
  kHighBytes,       // 16-bit samples by their high byte
  kBgra,            // 8-bit blue, green, red, alpha, alpha 0 as 0, 0, 0, 0
};

struct BmpPlan {
  int bits = 24;
  std::vector<Rgba> palette;  // written for 1, 4 and 8 bits
  StoredRows rows = StoredRows::kAsHeld;
};

// The index of pixel x of a byte-aligned row of `depth`-bit indices.
unsigned IndexAt(const uint8_t* row, int32_t x, int depth) {
  if (depth == 8) return row[x];
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(depth);
  return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1u << depth) - 1);
}

// The view's palette as written: its entries (as many as the depth
// indexes), then black ones up to the highest index used, which the view
// shows as black and a reader would refuse past the palette's end.
std::vector<Rgba> EntriesToWrite(const BitmapView& view) {
  const int depth = view.layout.depth;
  const size_t capacity = size_t{1} << depth;
  std::vector<Rgba> entries(view.palette.begin(),
                            view.palette.begin() + std::min(capacity, view.palette.size()));
  if (entries.size() == capacity) return entries;
  size_t used = 0;
  std::vector<uint8_t> row(RowBytes(static_cast<uint32_t>(view.width), view.layout));
  for (int32_t y = 0; y < view.height && used < capacity; ++y) {
    AlignedRow(view, y, row.data());
    for (int32_t x = 0; x < view.width; ++x) {
      used = std::max<size_t>(used, IndexAt(row.data(), x, depth) + 1);
    }
  }
  if (used > entries.size()) entries.resize(used, kMissingEntry);
  return entries;
}

// Every grey a depth holds, as opaque entries.
std::vector<Rgba> Greys(int depth) {
  std::vector<Rgba> entries(size_t{1} << depth);
  for (unsigned i = 0; i < entries.size(); ++i) {
    const uint8_t g = SampleTo8(i, depth);
    entries[i] = MakeRgba(g, g, g, 255);
  }
  return entries;
}

// The depth and the rows' conversion; the palette is filled in later
// (FillPalette), once the sizes are known to fit.
BmpPlan PlanFor(const BitmapView& view) {
  if (view.MayBeTransparent()) return {32, {}, StoredRows::kBgra};
  const int depth = view.layout.depth;
  switch (view.layout.channels) {
    case Channels::kPalette:
    case Channels::kGrey:
      if (depth == 2) return {4, {}, StoredRows::kTwoBitsToFour};
      if (depth == 16) return {8, {}, StoredRows::kHighBytes};
      return {depth, {}, StoredRows::kAsHeld};
    case Channels::kBgr:
      return {24, {}, depth == 16 ? StoredRows::kHighBytes : StoredRows::kAsHeld};
    default:
      return {32, {}, StoredRows::kBgra};
  }
}

void FillPalette(const BitmapView& view, BmpPlan& plan) {
  if (plan.bits > 8) return;
  if (view.layout.channels == Channels::kPalette) {
    plan.palette = EntriesToWrite(view);
  } else {
    plan.palette = Greys(std::min<int>(view.layout.depth, 8));
  }
}

uint32_t InfoHeaderSize(const BmpPlan& plan) {
  return plan.bits == 32 ? kV5HeaderSize : kInfoHeaderSize;
}

std::vector<uint8_t> Headers(const BitmapView& view, const BmpPlan& plan, uint32_t image_size,
                             const Resolution& resolution) {
  const uint32_t info_size = InfoHeaderSize(plan);
  const auto palette_size = static_cast<uint32_t>(4 * plan.palette.size());
  const uint32_t pixel_offset = kFileHeaderSize + info_size + palette_size;
  std::vector<uint8_t> headers(pixel_offset);
  headers[0] = 'B';
  headers[1] = 'M';
  Put32(&headers[2], pixel_offset + image_size);
  Put32(&headers[10], pixel_offset);
  uint8_t* info = &headers[kFileHeaderSize];
  Put32(info, info_size);
  Put32(info + 4, static_cast<uint32_t>(view.width));
  Put32(info + 8, static_cast<uint32_t>(view.height));
  Put16(info + 12, 1);
  Put16(info + 14, static_cast<uint32_t>(plan.bits));
  Put32(info + 20, image_size);
  uint32_t x_per_metre = 0;
  uint32_t y_per_metre = 0;
  if (PixelsPerMetreOf(resolution, &x_per_metre, &y_per_metre)) {
    Put32(info + 24, x_per_metre);
    Put32(info + 28, y_per_metre);
  }
  Put32(info + 32, static_cast<uint32_t>(plan.palette.size()));
  if (plan.bits == 32) {
    Put32(info + 16, kBitfields);
    Put32(info + 40, 0x00FF0000);
    Put32(info + 44, 0x0000FF00);
    Put32(info + 48, 0x000000FF);
    Put32(info + 52, 0xFF000000);
    Put32(info + 56, kSrgbColourSpace);
    Put32(info + 108, kIntentImages);
  }
  uint8_t* entry = info + info_size;
  for (const Rgba c : plan.palette) {
    entry[0] = BlueOf(c);
    entry[1] = GreenOf(c);
    entry[2] = RedOf(c);
    entry += 4;
  }
  return headers;
}

// Picture row y as a stored row at `to`. Only the row's own bytes are
// written: the padding up to the stride keeps the zeros it starts with.
// `scratch` holds a row as the view stores it.
void StoreRow(const BitmapView& view, const BmpPlan& plan, int32_t y, uint8_t* scratch,
              uint8_t* to) {
  const auto width = static_cast<size_t>(view.width);
  switch (plan.rows) {
    case StoredRows::kAsHeld:
      AlignedRow(view, y, to);
      return;
    case StoredRows::kTwoBitsToFour:
      AlignedRow(view, y, scratch);
      for (size_t x = 0; x < width; x += 2) {
        const unsigned high = IndexAt(scratch, static_cast<int32_t>(x), 2);
        const unsigned low = x + 1 < width ? IndexAt(scratch, static_cast<int32_t>(x + 1), 2) : 0;
        to[x / 2] = static_cast<uint8_t>(high << 4 | low);
      }
      return;
    case StoredRows::kHighBytes: {
      const uint8_t* from = view.Row(y);
      const size_t samples = width * static_cast<size_t>(view.layout.ChannelCount());
      for (size_t i = 0; i < samples; ++i) to[i] = from[2 * i];
      return;
    }
    case StoredRows::kBgra:
      ExpandRow(view, y, to);
      for (size_t x = 0; x < width; ++x, to += 4) {
        if (to[3] == 0) std::fill_n(to, 3, uint8_t{0});
      }
      return;
  }
}

}  // namespace

Status EncodeBmp(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0) {
    return {StatusCode::kWriteFailed, "BMP: no pixels to write"};
  }
  const auto width = static_cast<uint32_t>(view.width);
  BmpPlan plan = PlanFor(view);
  const size_t stride = DibStride(width, plan.bits);
  const uint64_t image_size = uint64_t{stride} * static_cast<uint64_t>(view.height);
  // The headers hold the sizes in 32 bits (with a palette of as many
  // entries as the depth indexes at most). No pixel of the view is read
  // before this check.
  const uint64_t most_headers = kFileHeaderSize + InfoHeaderSize(plan) +
                                (plan.bits <= 8 ? uint64_t{4} << plan.bits : 0);
  if (stride == 0 || image_size > std::numeric_limits<uint32_t>::max() - most_headers) {
    return {StatusCode::kTooLarge, "BMP: " + std::to_string(view.width) + " × " +
                                       std::to_string(view.height) +
                                       " pixels do not fit a BMP file"};
  }
  FillPalette(view, plan);
  const std::vector<uint8_t> headers =
      Headers(view, plan, static_cast<uint32_t>(image_size), metadata.resolution);
  const Status write_failed(StatusCode::kWriteFailed, "BMP: the file could not be written");
  if (!sink.Write(headers.data(), headers.size())) return write_failed;

  // Bottom-up: the picture's last row is stored first.
  const size_t batch_rows = std::min<size_t>(kRowsPerWrite, static_cast<size_t>(view.height));
  std::vector<uint8_t> batch(stride * batch_rows);
  std::vector<uint8_t> scratch(RowBytes(width, view.layout));
  int32_t y = view.height - 1;
  while (y >= 0) {
    size_t rows = 0;
    for (; rows < batch_rows && y >= 0; ++rows, --y) {
      StoreRow(view, plan, y, scratch.data(), &batch[rows * stride]);
    }
    if (!sink.Write(batch.data(), rows * stride)) return write_failed;
  }
  return Status::Ok();
}

}  // namespace wt

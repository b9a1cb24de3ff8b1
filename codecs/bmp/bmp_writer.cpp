#include "codecs/bmp/bmp_codec.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "core/compositing.h"

namespace wt {
namespace {

constexpr uint32_t kHeadersSize = 14 + 40;

// Rows handed to the file at once: few enough writes for a big picture,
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

std::array<uint8_t, kHeadersSize> Headers(const BitmapView& view, uint32_t image_size,
                                          const Resolution& resolution) {
  std::array<uint8_t, kHeadersSize> headers{};
  headers[0] = 'B';
  headers[1] = 'M';
  Put32(&headers[2], kHeadersSize + image_size);
  Put32(&headers[10], kHeadersSize);
  Put32(&headers[14], 40);
  Put32(&headers[18], static_cast<uint32_t>(view.width));
  Put32(&headers[22], static_cast<uint32_t>(view.height));
  Put16(&headers[26], 1);
  Put16(&headers[28], 24);
  Put32(&headers[34], image_size);
  uint32_t x_per_metre = 0;
  uint32_t y_per_metre = 0;
  if (PixelsPerMetreOf(resolution, &x_per_metre, &y_per_metre)) {
    Put32(&headers[38], x_per_metre);
    Put32(&headers[42], y_per_metre);
  }
  return headers;
}

// Picture row y as a stored row: blue, green, red of each pixel, then zeros
// up to the stride (the buffer starts zeroed and padding is never written).
// A pixel with alpha is stored as it shows over the background, so the
// colour under alpha 0 never reaches the file.
void StoreRow(const BitmapView& view, int32_t y, Colour background, uint8_t* to) {
  const uint8_t* from = view.Row(y);
  const auto width = static_cast<size_t>(view.width);
  if (view.layout == kBgr8) {
    std::copy_n(from, width * 3, to);
    return;
  }
  for (size_t x = 0; x < width; ++x, from += 4, to += 3) StoreShownBgr(from, background, to);
}

}  // namespace

Status EncodeBmp(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                 Colour background) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0) {
    return {StatusCode::kWriteFailed, "BMP: no pixels to write"};
  }
  const size_t stride = BitmapStride(static_cast<uint32_t>(view.width), kBgr8);
  const uint64_t image_size = uint64_t{stride} * static_cast<uint64_t>(view.height);
  // The headers hold the sizes in 32 bits.
  if (image_size > std::numeric_limits<uint32_t>::max() - kHeadersSize) {
    return {StatusCode::kTooLarge, "BMP: " + std::to_string(view.width) + " × " +
                                       std::to_string(view.height) +
                                       " pixels do not fit a BMP file"};
  }
  const auto headers = Headers(view, static_cast<uint32_t>(image_size), metadata.resolution);
  const Status write_failed(StatusCode::kWriteFailed, "BMP: the file could not be written");
  if (!sink.Write(headers.data(), headers.size())) return write_failed;

  // Bottom-up: the picture's last row is stored first.
  const size_t batch_rows = std::min<size_t>(kRowsPerWrite, static_cast<size_t>(view.height));
  std::vector<uint8_t> batch(stride * batch_rows);
  int32_t y = view.height - 1;
  while (y >= 0) {
    size_t rows = 0;
    for (; rows < batch_rows && y >= 0; ++rows, --y) {
      StoreRow(view, y, background, &batch[rows * stride]);
    }
    if (!sink.Write(batch.data(), rows * stride)) return write_failed;
  }
  return Status::Ok();
}

}  // namespace wt

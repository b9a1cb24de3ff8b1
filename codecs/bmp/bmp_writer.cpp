#include "codecs/bmp/bmp_writer.h"

#include <array>
#include <limits>

#include "platform/output_file.h"

namespace wt {
namespace {

constexpr uint32_t kHeadersSize = 14 + 40;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

int WriteBmpFile(const char* path, const uint8_t* buffer, int32_t width,
                 int32_t height, size_t stride, const Resolution& resolution) {
  if (path == nullptr || buffer == nullptr || width <= 0 || height <= 0) return 0;
  const uint64_t image_size = uint64_t{stride} * static_cast<uint64_t>(height);
  // The headers hold the sizes in 32 bits.
  if (image_size > std::numeric_limits<uint32_t>::max() - kHeadersSize) return 0;
  std::array<uint8_t, kHeadersSize> headers{};
  headers[0] = 'B';
  headers[1] = 'M';
  Put32(&headers[2], kHeadersSize + static_cast<uint32_t>(image_size));
  Put32(&headers[10], kHeadersSize);
  Put32(&headers[14], 40);
  Put32(&headers[18], static_cast<uint32_t>(width));
  Put32(&headers[22], static_cast<uint32_t>(height));
  Put16(&headers[26], 1);
  Put16(&headers[28], 24);
  Put32(&headers[34], static_cast<uint32_t>(image_size));
  uint32_t x_per_metre = 0;
  uint32_t y_per_metre = 0;
  if (PixelsPerMetreOf(resolution, &x_per_metre, &y_per_metre)) {
    Put32(&headers[38], x_per_metre);
    Put32(&headers[42], y_per_metre);
  }

  OutputFile file;
  if (!file.Open(path)) return 0;
  if (!file.Write(headers.data(), headers.size()) ||
      !file.Write(buffer, static_cast<size_t>(image_size))) {
    return 0;
  }
  return file.Commit() ? 1 : 0;
}

}  // namespace wt

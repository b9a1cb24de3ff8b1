// The icon writer: one image, stored as PNG, which every current system
// reads in an icon and which keeps the picture's alpha as it is.
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/ico/ico_codec.h"
#include "codecs/png/png_codec.h"

namespace wt {
namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The directory's byte for a side: 0 stands for 256.
uint8_t SideByte(int32_t side) { return static_cast<uint8_t>(side == kMaxIconSide ? 0 : side); }

}  // namespace

Status EncodeIco(const BitmapView& view, ByteSink& sink) {
  if (view.width > kMaxIconSide || view.height > kMaxIconSide) {
    return Status(StatusCode::kTooLarge,
                  "ICO: " + std::to_string(view.width) + " × " + std::to_string(view.height) +
                      " is larger than an icon's 256 × 256");
  }
  // The image is 8-bit RGBA whatever the picture's layout: the PNG writer
  // expands it row by row.
  Result<std::vector<uint8_t>> png = EncodeRgbaPng(view);
  if (!png.ok()) return Status(png.status().code(), "ICO: " + png.status().cause());
  const std::vector<uint8_t>& image = png.value();
  std::vector<uint8_t> head;
  Put16(head, 0);  // reserved
  Put16(head, 1);  // an icon, not a cursor
  Put16(head, 1);  // one image
  head.push_back(SideByte(view.width));
  head.push_back(SideByte(view.height));
  head.push_back(0);  // no palette
  head.push_back(0);  // reserved
  Put16(head, 1);     // colour planes
  Put16(head, 32);    // bits per pixel
  // A 256 × 256 RGBA PNG of noise stays well within 32 bits.
  Put32(head, static_cast<uint32_t>(image.size()));
  Put32(head, kDirectorySize + kEntrySize);
  if (!sink.Write(head.data(), head.size()) || !sink.Write(image.data(), image.size())) {
    return Status(StatusCode::kWriteFailed, "ICO: write failed");
  }
  return Status::Ok();
}

}  // namespace wt

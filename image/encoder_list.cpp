/*
 * A fixed-size list of encoders, filled in call order by RegisterEncoder and searched front to
 * back by DispatchEncoder.
 */
#include <array>

#include "image/image_encoder.h"

namespace wt {
namespace {

struct EncoderList {
  std::array<const ImageEncoder*, kMaxEncoders> encoders{};
  int count = 0;
};
EncoderList g_encoders;

}  // namespace

// Only the count is reset; entries past it are never read.
void InitEncoderList() { g_encoders.count = 0; }

bool RegisterEncoder(const ImageEncoder* encoder) {
  if (encoder == nullptr || g_encoders.count >= kMaxEncoders) return false;
  g_encoders.encoders[g_encoders.count++] = encoder;
  return true;
}

int DispatchEncoder(const char* path, const uint8_t* buffer, FormatId format,
                    int32_t width, int32_t height, size_t stride,
                    uint32_t flags, const PictureMetadata& metadata) {
  // When two encoders share a format, the one registered first wins; no match yields 0 and nothing
  // is written.
  for (int i = 0; i < g_encoders.count; ++i) {
    const ImageEncoder* encoder = g_encoders.encoders[i];
    if (encoder->format == format) {
      return encoder->Encode(path, buffer, width, height, stride, flags, &metadata);
    }
  }
  return 0;
}

}  // namespace wt

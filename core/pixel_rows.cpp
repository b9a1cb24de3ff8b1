/*
 * Produces a view's rows as bytes that writers can take. AlignedRow keeps the stored layout but
 * moves a packed row that starts mid-byte onto a byte boundary. ExpandRow and ShownRow convert to
 * 8-bit blue, green, red, alpha and to composited blue, green, red. Each has fast paths for the
 * common 8-bit layouts and falls back to PixelAt per pixel otherwise.
 */
#include "core/pixel_rows.h"

#include <cstring>

#include "core/compositing.h"

namespace wt {

void AlignedRow(const BitmapView& view, int32_t y, uint8_t* out) {
  const uint8_t* row = view.Row(y);
  const size_t bytes = RowBytes(static_cast<uint32_t>(view.width), view.layout);
  // A zero width needs no bytes, and skipping it keeps out[bytes - 1] below from indexing before
  // the buffer.
  if (bytes == 0) return;
  const unsigned shift = view.first_bit;
  if (shift == 0) {
    std::memcpy(out, row, bytes);
  } else {
    // The row's last bit lies in byte (shift + bits - 1) / 8, never past it.
    const size_t bits = static_cast<size_t>(view.width) * static_cast<size_t>(view.layout.BitsPerPixel());
    const size_t last = (shift + bits - 1) / 8;
    for (size_t i = 0; i < bytes; ++i) {
      const unsigned high = static_cast<unsigned>(row[i] << shift) & 0xFF;
      // The guard stops reading at the row's last byte. Example: 3 one-bit pixels at first_bit 6
      // lie in bits 6 to 8, so last is 1, and out[0] = row[0] << 6 | row[1] >> 2.
      const unsigned low = i + 1 <= last ? row[i + 1] >> (8 - shift) : 0;
      out[i] = static_cast<uint8_t>(high | low);
    }
  }
  const unsigned used = static_cast<unsigned>(
      (static_cast<size_t>(view.width) * static_cast<size_t>(view.layout.BitsPerPixel())) % 8);
  // Clears the bits past the row. 3 used bits give 0xFF00 >> 3 = 0x1FE0, whose low byte 0xE0 keeps
  // only the top three bits.
  if (used != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> used);
}

void ExpandRow(const BitmapView& view, int32_t y, uint8_t* bgra) {
  const uint8_t* row = view.Row(y);
  const auto width = static_cast<size_t>(view.width);
  if (view.layout == kBgra8) {
    std::memcpy(bgra, row, width * 4);
    return;
  }
  // A keyed view skips these copies and takes PixelAt, so that pixels matching the key come out
  // with alpha 0.
  if (view.layout == kBgr8 && !view.key) {
    for (size_t x = 0; x < width; ++x, row += 3, bgra += 4) {
      bgra[0] = row[0], bgra[1] = row[1], bgra[2] = row[2], bgra[3] = 255;
    }
    return;
  }
  if (view.layout == kGrey8 && !view.key) {
    for (size_t x = 0; x < width; ++x, bgra += 4) {
      bgra[0] = bgra[1] = bgra[2] = row[x];
      bgra[3] = 255;
    }
    return;
  }
  // Every other layout (16-bit, packed, palette or keyed) goes pixel by pixel through PixelAt,
  // which is slower but covers each case.
  for (int32_t x = 0; x < view.width; ++x, bgra += 4) {
    const Rgba pixel = view.PixelAt(x, y);
    bgra[0] = BlueOf(pixel), bgra[1] = GreenOf(pixel), bgra[2] = RedOf(pixel);
    bgra[3] = AlphaOf(pixel);
  }
}

void ShownRow(const BitmapView& view, int32_t y, Colour background, uint8_t* bgr) {
  const uint8_t* row = view.Row(y);
  const auto width = static_cast<size_t>(view.width);
  // Opaque 8-bit colour already is the shown colour, so it is copied as is.
  if (view.layout == kBgr8 && !view.key) {
    std::memcpy(bgr, row, width * 3);
    return;
  }
  // No key test is needed here, because kBgra8 carries its own alpha, which is composited pixel by
  // pixel.
  if (view.layout == kBgra8) {
    for (size_t x = 0; x < width; ++x, row += 4, bgr += 3) StoreShownBgr(row, background, bgr);
    return;
  }
  if (view.layout == kGrey8 && !view.key) {
    for (size_t x = 0; x < width; ++x, bgr += 3) bgr[0] = bgr[1] = bgr[2] = row[x];
    return;
  }
  // The general path builds one blue, green, red, alpha pixel from PixelAt and composites it the
  // same way as the kBgra8 path.
  for (int32_t x = 0; x < view.width; ++x, bgr += 3) {
    const Rgba pixel = view.PixelAt(x, y);
    const uint8_t bgra[4] = {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), AlphaOf(pixel)};
    StoreShownBgr(bgra, background, bgr);
  }
}

}  // namespace wt

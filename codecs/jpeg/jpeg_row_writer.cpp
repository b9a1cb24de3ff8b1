/*
 * Turns one delivered scanline into a blue, green, red Bitmap row. RGB samples are only reordered.
 * CMYK samples are turned into light amounts, and each colour's light is multiplied by black's
 * through Scale, with red taken from cyan and blue from yellow. The two CMYK routines differ only
 * in whether the samples must first be inverted.
 */
#include "codecs/jpeg/jpeg_row_writer.h"

namespace wt {
namespace {

// a × b / 255, rounded, for a, b in 0..255: no ink on either side stays 255,
// so a white margin stays pure white.
inline uint8_t Scale(unsigned a, unsigned b) {
  const unsigned product = a * b + 128;
  // Adding product >> 8 before the shift stands in for dividing by 255. For 255 × 255: 65025 + 128
  // = 65153, plus 254 gives 65407, and 65407 >> 8 = 255.
  return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

}  // namespace

void JpegCopyRow(const uint8_t* samples, uint8_t* target, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 3, target += 3) {
    target[0] = samples[2];
    target[1] = samples[1];
    target[2] = samples[0];
  }
}

void JpegCopyAdobeCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 4, target += 3) {
    const unsigned black = samples[3];
    // Adobe samples already count light, not ink, so they go into Scale as they are; cyan's light
    // becomes red in target[2].
    target[0] = Scale(samples[2], black);
    target[1] = Scale(samples[1], black);
    target[2] = Scale(samples[0], black);
  }
}

void JpegCopyPlainCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 4, target += 3) {
    // Plain samples count ink, so 255 minus each gives the light that passes.
    const unsigned black = 255u - samples[3];
    target[0] = Scale(255u - samples[2], black);
    target[1] = Scale(255u - samples[1], black);
    target[2] = Scale(255u - samples[0], black);
  }
}

}  // namespace wt

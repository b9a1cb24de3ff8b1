// How one scanline that the library delivered reaches a row of the
// picture's Bitmap (3 bytes a pixel: blue, green, red).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wt {

// Moves `width` pixels of delivered samples into `target`, writing exactly
// width × 3 bytes; reads only the samples the library delivered for them.
using JpegCopyOperation = void (*)(const uint8_t* samples, uint8_t* target,
                                   uint32_t width);

// Per picture, from the decompressor's image pool (it goes with it). With a
// null copy_row the library delivers blue, green, red itself, straight into
// target_row, and there is no row buffer.
struct JpegRowWriter {
  JpegCopyOperation copy_row = nullptr;
  uint8_t* target_row = nullptr;         // the Bitmap row next in turn
  uint8_t** row_buffer = nullptr;        // the library's one-row sample array
  uint32_t row_buffer_height = 1;
  size_t row_buffer_bytes = 0;           // width × components, rounded up to 4
};

// Red, green, blue samples (3 a pixel) to blue, green, red, for a library
// that cannot deliver blue, green, red itself.
void JpegCopyRow(const uint8_t* samples, uint8_t* target, uint32_t width);

// Cyan, magenta, yellow, black samples (4 a pixel) to blue, green, red. Files
// with an Adobe marker carry the samples inverted (255 is no ink); others
// carry them plain (255 is full ink).
void JpegCopyAdobeCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width);
void JpegCopyPlainCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width);

}  // namespace wt

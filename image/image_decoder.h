// The registered decoders the loader probes, in registration order.
//
// Contract with a decoder:
//  1. Probe(file, memory, path) is called with the file rewound to offset 0
//     and memory null (the store always passes an open file). It yields 0
//     when the picture is not the decoder's (keeping nothing open), 1 to get
//     24-bit rows, 2 to get 32-bit rows (any other non-zero value counts as
//     1). A decoder may leave the file anywhere: the store rewinds it.
//  2. After a non-zero result the store calls Width, then Height, then, if
//     the bitmap could be prepared, Decode exactly once, and then closes the
//     file. The store does not touch the file between Probe and Decode.
//  3. Decode(buffer, stride, 0) writes the rows top row first: row r starts
//     r × stride bytes in; 3 bytes a pixel (blue, green, red) with stride
//     DecodeStride(width, 24), or 4 (blue, green, red, alpha) with stride
//     width × 4. It yields non-zero when every row was decoded and 0 on
//     failure; the store then drops the bitmap.
//  4. After a successful Decode the store calls TakeMetadata, when the
//     decoder has it, once: it moves what the picture carries beside its
//     pixels (read by the probe) into the record the store keeps with the
//     picture. A decoder that reads none leaves the slot null.
//  5. A decoder whose probe accepted but whose decode never came (the store
//     gave up) drops what it held at its next probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/picture_metadata.h"

namespace wt {

struct MemoryBlock {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct ImageDecoder {
  int (*Probe)(std::FILE* file, const MemoryBlock* memory, const char* path);
  int (*Decode)(uint8_t* buffer, size_t stride, int reserved);
  uint32_t (*Width)();
  uint32_t (*Height)();
  void (*TakeMetadata)(PictureMetadata* metadata) = nullptr;
};

inline constexpr int kMaxDecoders = 100;

// Empties the list and forgets any decoder file.
void InitDecoderList();
// Appends a decoder that stays valid for the whole run; false when the list
// is full.
bool RegisterDecoder(const ImageDecoder* decoder);

// Bytes per row of a DecodeBuffer: width × 3 rounded up to a multiple of 4,
// or width × 4 for 32-bit rows.
constexpr size_t DecodeStride(uint32_t width, int bits_per_pixel) {
  return bits_per_pixel == 32 ? size_t{width} * 4
                              : size_t{width} * 3 + (width & 3);
}

}  // namespace wt

// Mends the CRC of every whole chunk of a PNG file in place, so that
// mutated chunk data reach libpng's parsing instead of all ending at its
// CRC check. Used by the PNG harness's mutator.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

namespace wt::fuzz {

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

inline void MendPngChunkCrcs(uint8_t* data, size_t size) {
  constexpr size_t kSignatureSize = 8;
  size_t at = kSignatureSize;
  // Each chunk: length, type, data, CRC over type and data.
  while (at + 12 <= size) {
    const uint32_t length = ReadBigEndian32(data + at);
    if (length > size - at - 12) return;
    const uint8_t* typed = data + at + 4;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, typed, 4 + length));
    uint8_t* stored = data + at + 8 + length;
    stored[0] = static_cast<uint8_t>(crc >> 24);
    stored[1] = static_cast<uint8_t>(crc >> 16);
    stored[2] = static_cast<uint8_t>(crc >> 8);
    stored[3] = static_cast<uint8_t>(crc);
    at += 12 + size_t{length};
  }
}

}  // namespace wt::fuzz

// Small PNG files made byte by byte with zlib, without libpng, so that the
// decoder is checked against pixels the test itself chose; and a look into
// the files the encoder wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "tests/support/test_files.h"

namespace wt::testing {

using Bytes = std::vector<uint8_t>;

struct PngChunk {
  std::string type;  // four letters
  Bytes data;
};

// Signature, IHDR, the extra chunks, one IDAT holding `scanlines` (each row
// its filter byte and its packed samples) compressed by zlib, IEND.
Bytes MakePng(uint32_t width, uint32_t height, int bit_depth, int colour_type,
              const Bytes& scanlines, const std::vector<PngChunk>& extra = {});

// One chunk as it sits in a file: length, type, data, CRC.
Bytes EncodeChunk(const std::string& type, const Bytes& data);

// Where a chunk lies in a file.
struct ChunkPlace {
  std::string type;
  size_t offset = 0;  // of the length field
  uint32_t length = 0;
  size_t DataOffset() const { return offset + 8; }
  size_t End() const { return offset + 12 + length; }
};
// The chunks of a PNG file in order; empty when the signature is wrong.
std::vector<ChunkPlace> ListChunks(const Bytes& file);

// The big-endian 32-bit number at `at`, as PNG stores its numbers.
uint32_t Get32(const Bytes& in, size_t at);

// Recomputes the CRC of the chunk in place.
void FixCrc(Bytes* file, const ChunkPlace& chunk);

// zlib's compress and uncompress; empty on failure.
Bytes Deflate(const Bytes& raw);
Bytes Inflate(const Bytes& compressed);

// Filter byte 0 and the samples of each row, packed most significant bits
// first below 8 bits, big-endian at 16.
Bytes Scanlines(int bit_depth, const std::vector<std::vector<uint16_t>>& rows);

struct SampleCase {
  const char* name;
  int bit_depth;
  int colour_type;
  std::vector<std::vector<uint16_t>> rows;  // three pixels a row
  std::vector<PngChunk> extra;
  PixelLayout layout;            // what the decoder holds the pixels in
  std::vector<uint8_t> pixels;   // the stored bytes of each row, top row first
  std::vector<Rgba> palette;
  std::optional<ColourKey> key;
};

// Pictures of every colour type and depth, with the transparency each can
// have, three pixels wide, and what the decoder must make of them.
const std::vector<SampleCase>& SampleCases();

}  // namespace wt::testing

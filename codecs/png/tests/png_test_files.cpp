#include "codecs/png/tests/png_test_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace wt::testing {
namespace {

void Put32(Bytes* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<uint8_t>(value >> shift));
  }
}

void Put32At(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t CrcOf(const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(size)));
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

uint32_t Get32(const Bytes& in, size_t at) {
  return uint32_t{in[at]} << 24 | uint32_t{in[at + 1]} << 16 |
         uint32_t{in[at + 2]} << 8 | in[at + 3];
}

Bytes EncodeChunk(const std::string& type, const Bytes& data) {
  Bytes chunk(12 + data.size());
  Put32At(chunk.data(), static_cast<uint32_t>(data.size()));
  std::copy(type.begin(), type.begin() + 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  Put32At(chunk.data() + 8 + data.size(), CrcOf(chunk.data() + 4, data.size() + 4));
  return chunk;
}

Bytes MakePng(uint32_t width, uint32_t height, int bit_depth, int colour_type,
              const Bytes& scanlines, const std::vector<PngChunk>& extra) {
  Bytes file(std::begin(kSignature), std::end(kSignature));
  Bytes header;
  Put32(&header, width);
  Put32(&header, height);
  header.insert(header.end(), {static_cast<uint8_t>(bit_depth),
                               static_cast<uint8_t>(colour_type), 0, 0, 0});
  auto append = [&file](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
  append(EncodeChunk("IHDR", header));
  for (const PngChunk& chunk : extra) append(EncodeChunk(chunk.type, chunk.data));
  append(EncodeChunk("IDAT", Deflate(scanlines)));
  append(EncodeChunk("IEND", {}));
  return file;
}

std::vector<ChunkPlace> ListChunks(const Bytes& file) {
  std::vector<ChunkPlace> chunks;
  if (file.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) {
    return chunks;
  }
  size_t at = 8;
  while (at + 12 <= file.size()) {
    ChunkPlace chunk;
    chunk.offset = at;
    chunk.length = Get32(file, at);
    chunk.type.assign(file.begin() + static_cast<ptrdiff_t>(at + 4),
                      file.begin() + static_cast<ptrdiff_t>(at + 8));
    if (chunk.End() > file.size()) break;
    chunks.push_back(chunk);
    at = chunk.End();
  }
  return chunks;
}

void FixCrc(Bytes* file, const ChunkPlace& chunk) {
  Put32At(file->data() + chunk.End() - 4, CrcOf(file->data() + chunk.offset + 4, chunk.length + 4));
}

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  out.resize(size);
  return out;
}

Bytes Inflate(const Bytes& compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  Bytes out;
  uint8_t block[1 << 16];
  stream.next_in = const_cast<uint8_t*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : Bytes{};
}

}  // namespace wt::testing

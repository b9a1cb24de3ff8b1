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

ColourModel Model(ColourModel::Kind kind, uint8_t depth, bool alpha = false,
                  std::optional<uint32_t> key = std::nullopt,
                  std::vector<uint32_t> palette = {}) {
  ColourModel model;
  model.kind = kind;
  model.bit_depth = depth;
  model.alpha = alpha;
  model.transparent_key = key;
  model.palette = std::move(palette);
  return model;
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

Bytes Scanlines(int bit_depth, const std::vector<std::vector<uint16_t>>& rows) {
  Bytes out;
  for (const auto& samples : rows) {
    out.push_back(0);
    if (bit_depth == 16) {
      for (uint16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s >> 8));
        out.push_back(static_cast<uint8_t>(s));
      }
      continue;
    }
    int used = 8;
    for (uint16_t s : samples) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      used += bit_depth;
      out.back() |= static_cast<uint8_t>(s << (8 - used));
    }
  }
  return out;
}

const std::vector<SampleCase>& SampleCases() {
  using Kind = ColourModel::Kind;
  constexpr PixelLayout k24 = kBgr8;
  constexpr PixelLayout k32 = kBgra8;
  const Bytes grey_key = {0, 1};
  static const std::vector<SampleCase> cases = {
      {"rgb8, two rows", 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {}, k24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}, Model(Kind::kRgb, 8), 2, 8},
      {"rgb8 with tRNS: the key's pixels get alpha 0", 8, 2, {{1, 2, 3, 4, 5, 6, 1, 2, 4}},
       {{"tRNS", {0, 1, 0, 2, 0, 3}}}, k32, {3, 2, 1, 0, 6, 5, 4, 255, 4, 2, 1, 255},
       Model(Kind::kRgb, 8, true, 0x030201), 2, 8},
      {"rgb16 keeps the high byte", 16, 2, {{0x01FF, 0x0280, 0x0301, 0xFF00, 0x80FF, 0x0001, 0, 0xFFFF, 0x7F80}}, {}, k24,
       {3, 2, 1, 0, 0x80, 0xFF, 0x7F, 0xFF, 0}, Model(Kind::kRgb, 16), 2, 8},
      {"rgb16 with tRNS, matched at 16 bits", 16, 2,
       {{0x0100, 0x0200, 0x0300, 0x0100, 0x0200, 0x0301, 0, 0, 0}}, {{"tRNS", {1, 0, 2, 0, 3, 0}}}, k32,
       {3, 2, 1, 0, 3, 2, 1, 255, 0, 0, 0, 255}, Model(Kind::kRgb, 16, true, 0x030201), 6, 8},
      {"rgba8", 8, 6, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {}, k32,
       {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}, Model(Kind::kRgb, 8, true), 6, 8},
      {"rgba8, alpha 0, 1, 254, 255", 8, 6, {{9, 8, 7, 0, 9, 8, 7, 1, 9, 8, 7, 254}, {9, 8, 7, 255, 0, 0, 0, 0, 1, 1, 1, 1}}, {}, k32,
       {7, 8, 9, 0, 7, 8, 9, 1, 7, 8, 9, 254, 7, 8, 9, 255, 0, 0, 0, 0, 1, 1, 1, 1}, Model(Kind::kRgb, 8, true), 6, 8},
      {"rgba16", 16, 6, {{0x0102, 0x0304, 0x0506, 0x0708, 0xF0FF, 0xE0FF, 0xD0FF, 0xC0FF, 0, 0, 0, 0xFFFF}}, {}, k32,
       {5, 3, 1, 7, 0xD0, 0xE0, 0xF0, 0xC0, 0, 0, 0, 0xFF}, Model(Kind::kRgb, 16, true), 6, 8},
      {"grey1 with tRNS", 1, 0, {{1, 0, 1}}, {{"tRNS", grey_key}}, k32,
       {255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0}, Model(Kind::kGrey, 1, true, 0xFFFFFF), 0, 1},
      {"grey2 with tRNS", 2, 0, {{1, 2, 3}}, {{"tRNS", grey_key}}, k32,
       {85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}, Model(Kind::kGrey, 2, true, 0x555555), 0, 2},
      {"grey4", 4, 0, {{1, 8, 15}}, {}, k24, {17, 17, 17, 136, 136, 136, 255, 255, 255}, Model(Kind::kGrey, 4), 0, 4},
      {"grey8 with tRNS", 8, 0, {{0, 128, 255}}, {{"tRNS", {0, 128}}}, k32,
       {0, 0, 0, 255, 128, 128, 128, 0, 255, 255, 255, 255}, Model(Kind::kGrey, 8, true, 0x808080), 0, 8},
      {"grey4 with a tRNS key past the depth, matched by its low bits", 4, 0, {{0, 7, 15}}, {{"tRNS", {0, 16}}}, k32,
       {0, 0, 0, 0, 119, 119, 119, 255, 255, 255, 255, 255}, Model(Kind::kGrey, 4, true, 0), 0, 4},
      {"grey16", 16, 0, {{0x12FF, 0x8000, 0xFF01}}, {}, k24, {0x12, 0x12, 0x12, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF},
       Model(Kind::kGrey, 16), 0, 8},
      {"grey16 with tRNS, matched at 16 bits", 16, 0, {{0x8000, 0x8001, 0x80FF}}, {{"tRNS", {0x80, 0}}}, k32,
       {0x80, 0x80, 0x80, 0, 0x80, 0x80, 0x80, 255, 0x80, 0x80, 0x80, 255}, Model(Kind::kGrey, 16, true, 0x808080), 4, 8},
      {"grey alpha8", 8, 4, {{10, 200, 20, 0, 30, 255}}, {}, k32,
       {10, 10, 10, 200, 20, 20, 20, 0, 30, 30, 30, 255}, Model(Kind::kGrey, 8, true), 4, 8},
      {"grey alpha16", 16, 4, {{0x0AFF, 0xC801, 0x14FF, 0x00FF, 0xFFFF, 0xFF00}}, {}, k32,
       {10, 10, 10, 200, 20, 20, 20, 0, 255, 255, 255, 255}, Model(Kind::kGrey, 16, true), 4, 8},
      {"palette8 with tRNS", 8, 3, {{2, 0, 1}},
       {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {0, 128}}}, k32,
       {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 128},
       Model(Kind::kPalette, 8, true, std::nullopt, {0x000000FF, 0x8000FF00, 0xFFFF0000}), 3, 8},
      {"palette1", 1, 3, {{1, 0, 1}}, {{"PLTE", {10, 20, 30, 40, 50, 60}}}, k24,
       {60, 50, 40, 30, 20, 10, 60, 50, 40}, Model(Kind::kPalette, 1, false, std::nullopt, {0xFF1E140A, 0xFF3C3228}), 3, 1},
      {"palette2 with tRNS", 2, 3, {{3, 1, 2}},
       {{"PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6}}, {"tRNS", {0, 0, 0, 0}}}, k32,
       {6, 5, 4, 0, 2, 2, 2, 0, 3, 3, 3, 0},
       Model(Kind::kPalette, 2, true, std::nullopt, {0x00010101, 0x00020202, 0x00030303, 0x00060504}), 3, 2},
      {"palette4", 4, 3, {{0, 1, 1}}, {{"PLTE", {9, 8, 7, 1, 2, 3}}}, k24, {7, 8, 9, 3, 2, 1, 3, 2, 1},
       Model(Kind::kPalette, 4, false, std::nullopt, {0xFF070809, 0xFF030201}), 3, 4},
  };
  return cases;
}

}  // namespace wt::testing

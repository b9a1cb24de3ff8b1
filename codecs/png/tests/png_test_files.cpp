/*
 * Makes PNG files byte by byte, lists the chunks of a file and packs rows of samples into
 * scanlines, with zlib for CRCs and compression. MakePng frames each chunk through EncodeChunk,
 * which writes the length and CRC with Put32At and CrcOf. ListChunks walks a file with Get32 and
 * yields the ChunkPlace records that tests read chunk data from. A test that edits a chunk's data
 * in place calls FixCrc on its place afterwards so the CRC matches again. SampleCases builds its
 * table once, on the first call.
 */
#include "codecs/png/tests/png_test_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace wt::testing {
namespace {

// Most significant byte first, as PNG stores numbers: 13 gives 00 00 00 0D.
void Put32(Bytes* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<uint8_t>(value >> shift));
  }
}

void Put32At(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// crc32(0, nullptr, 0) is zlib's starting value, so the result is the CRC of these bytes alone.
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
  // Twelve bytes of framing: length, type and CRC, four each.
  Bytes chunk(12 + data.size());
  Put32At(chunk.data(), static_cast<uint32_t>(data.size()));
  // Only the first four characters of type are copied, so it needs at least four.
  std::copy(type.begin(), type.begin() + 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  // The CRC covers type and data but not the length, so it starts at offset 4 and spans
  // data.size() + 4 bytes.
  Put32At(chunk.data() + 8 + data.size(), CrcOf(chunk.data() + 4, data.size() + 4));
  return chunk;
}

Bytes MakePng(uint32_t width, uint32_t height, int bit_depth, int colour_type,
              const Bytes& scanlines, const std::vector<PngChunk>& extra) {
  Bytes file(std::begin(kSignature), std::end(kSignature));
  Bytes header;
  Put32(&header, width);
  Put32(&header, height);
  // Compression, filter and interlace methods, all 0, so the file is not interlaced.
  header.insert(header.end(), {static_cast<uint8_t>(bit_depth),
                               static_cast<uint8_t>(colour_type), 0, 0, 0});
  auto append = [&file](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
  append(EncodeChunk("IHDR", header));
  // Extra chunks sit between IHDR and IDAT in the order given, so a case lists PLTE before tRNS.
  for (const PngChunk& chunk : extra) append(EncodeChunk(chunk.type, chunk.data));
  // All scanlines go, compressed together, into one IDAT; if Deflate fails that IDAT is empty.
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
  // Fewer than 12 trailing bytes are ignored, and a chunk whose stated length runs past the file
  // ends the list, so a cut file lists only the chunks wholly before the cut. CRCs are not
  // checked.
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
  // The CRC fills the chunk's last four bytes; the place must come from this file with its length
  // unchanged.
  Put32At(file->data() + chunk.End() - 4, CrcOf(file->data() + chunk.offset + 4, chunk.length + 4));
}

Bytes Deflate(const Bytes& raw) {
  // compressBound is the most compress2 can write; compress2 then sets size to what it wrote, a
  // zlib stream with header and checksum, the form IDAT holds.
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
  // inflate gives Z_OK while it makes progress; only Z_STREAM_END keeps the output, so input that
  // ends early gives an empty result.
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
    // Starting at 8 makes each row's first sample open a new byte, so rows end on whole bytes.
    int used = 8;
    for (uint16_t s : samples) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      used += bit_depth;
      // Samples are not masked, so each must fit in bit_depth bits. At depth 2, samples 1, 2, 3
      // make 0x40, 0x60, then 0x6C, the byte the grey2 case expects; at depth 8 the shift is 0.
      out.back() |= static_cast<uint8_t>(s << (8 - used));
    }
  }
  return out;
}

const std::vector<SampleCase>& SampleCases() {
  constexpr PixelLayout kBgr16{Channels::kBgr, 16};
  constexpr PixelLayout kBgra16{Channels::kBgra, 16};
  auto grey = [](uint8_t depth) { return PixelLayout{Channels::kGrey, depth}; };
  auto grey_alpha = [](uint8_t depth) { return PixelLayout{Channels::kGreyAlpha, depth}; };
  auto palette = [](uint8_t depth) { return PixelLayout{Channels::kPalette, depth}; };
  auto key = [](uint16_t r, uint16_t g, uint16_t b) { return ColourKey{r, g, b}; };
  // A grey tRNS is one two-byte big-endian sample, here 1.
  const Bytes grey_key = {0, 1};
  // Stored RGB bytes are in BGR order (1, 2, 3 becomes 3, 2, 1) and palettes are 0xAABBGGRR, so
  // PLTE 255, 0, 0 with alpha 0 is 0x000000FF. A key past the depth is expected by its low bits:
  // tRNS red 0x0101 at depth 8 gives 1.
  static const std::vector<SampleCase> cases = {
      {"rgb8, two rows", 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {}, kBgr8,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}, {}, std::nullopt},
      {"rgb8 with tRNS", 8, 2, {{1, 2, 3, 4, 5, 6, 1, 2, 4}}, {{"tRNS", {0, 1, 0, 2, 0, 3}}}, kBgr8,
       {3, 2, 1, 6, 5, 4, 4, 2, 1}, {}, key(1, 2, 3)},
      {"rgb8 with a tRNS key past 8 bits, matched by its low byte", 8, 2, {{1, 2, 3, 1, 2, 3, 0, 0, 0}},
       {{"tRNS", {1, 1, 0, 2, 0, 3}}}, kBgr8, {3, 2, 1, 3, 2, 1, 0, 0, 0}, {}, key(1, 2, 3)},
      {"rgb16, samples big-endian", 16, 2, {{0x01FF, 0x0280, 0x0301, 0xFF00, 0x80FF, 0x0001, 0, 0xFFFF, 0x7F80}}, {}, kBgr16,
       {3, 1, 2, 0x80, 1, 0xFF, 0, 1, 0x80, 0xFF, 0xFF, 0, 0x7F, 0x80, 0xFF, 0xFF, 0, 0}, {}, std::nullopt},
      {"rgb16 with tRNS", 16, 2, {{0x0100, 0x0200, 0x0300, 0x0100, 0x0200, 0x0301, 0, 0, 0}},
       {{"tRNS", {1, 0, 2, 0, 3, 0}}}, kBgr16,
       {3, 0, 2, 0, 1, 0, 3, 1, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {}, key(0x0100, 0x0200, 0x0300)},
      {"rgba8, alpha 0, 1, 254, 255", 8, 6, {{9, 8, 7, 0, 9, 8, 7, 1, 9, 8, 7, 254}, {9, 8, 7, 255, 0, 0, 0, 0, 1, 1, 1, 1}}, {}, kBgra8,
       {7, 8, 9, 0, 7, 8, 9, 1, 7, 8, 9, 254, 7, 8, 9, 255, 0, 0, 0, 0, 1, 1, 1, 1}, {}, std::nullopt},
      {"rgba16", 16, 6, {{0x0102, 0x0304, 0x0506, 0x0708, 0xF0FF, 0xE0FF, 0xD0FF, 0xC0FF, 0, 0, 0, 0xFFFF}}, {}, kBgra16,
       {5, 6, 3, 4, 1, 2, 7, 8, 0xD0, 0xFF, 0xE0, 0xFF, 0xF0, 0xFF, 0xC0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {}, std::nullopt},
      {"grey1 with tRNS", 1, 0, {{1, 0, 1}}, {{"tRNS", grey_key}}, grey(1), {0xA0}, {}, key(1, 1, 1)},
      {"grey2 with tRNS", 2, 0, {{1, 2, 3}}, {{"tRNS", grey_key}}, grey(2), {0x6C}, {}, key(1, 1, 1)},
      {"grey4, two rows", 4, 0, {{1, 8, 15}, {0, 2, 4}}, {}, grey(4), {0x18, 0xF0, 0x02, 0x40}, {}, std::nullopt},
      {"grey8 with tRNS", 8, 0, {{0, 128, 255}}, {{"tRNS", {0, 128}}}, kGrey8, {0, 128, 255}, {}, key(128, 128, 128)},
      {"grey4 with a tRNS key past the depth, matched by its low bits", 4, 0, {{0, 7, 15}}, {{"tRNS", {0, 16}}}, grey(4),
       {0x07, 0xF0}, {}, key(0, 0, 0)},
      {"grey16 with tRNS", 16, 0, {{0x8000, 0x8001, 0x80FF}}, {{"tRNS", {0x80, 0}}}, grey(16),
       {0x80, 0, 0x80, 1, 0x80, 0xFF}, {}, key(0x8000, 0x8000, 0x8000)},
      {"grey alpha8", 8, 4, {{10, 200, 20, 0, 30, 255}}, {}, grey_alpha(8), {10, 200, 20, 0, 30, 255}, {}, std::nullopt},
      {"grey alpha16", 16, 4, {{0x0AFF, 0xC801, 0x14FF, 0x00FF, 0xFFFF, 0xFF00}}, {}, grey_alpha(16),
       {0x0A, 0xFF, 0xC8, 1, 0x14, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {}, std::nullopt},
      {"palette8 with tRNS", 8, 3, {{2, 0, 1}},
       {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {0, 128}}}, palette(8), {2, 0, 1},
       {0x000000FF, 0x8000FF00, 0xFFFF0000}, std::nullopt},
      {"palette1", 1, 3, {{1, 0, 1}}, {{"PLTE", {10, 20, 30, 40, 50, 60}}}, palette(1), {0xA0},
       {0xFF1E140A, 0xFF3C3228}, std::nullopt},
      {"palette2 with tRNS", 2, 3, {{3, 1, 2}},
       {{"PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6}}, {"tRNS", {0, 0, 0, 0}}}, palette(2), {0xD8},
       {0x00010101, 0x00020202, 0x00030303, 0x00060504}, std::nullopt},
      {"palette4, an index past PLTE", 4, 3, {{0, 1, 5}}, {{"PLTE", {9, 8, 7, 1, 2, 3}}}, palette(4), {0x01, 0x50},
       {0xFF070809, 0xFF030201}, std::nullopt},
  };
  return cases;
}

}  // namespace wt::testing

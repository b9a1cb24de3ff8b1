/*
 * Builds JPEG test inputs and inspects encoded files. FixtureSamples makes a fixed pattern,
 * CompressSamples encodes pixels in memory with libjpeg under a fixture's settings, and MakeJpeg
 * chains the two. DjpegPixels runs the djpeg tool and parses its binary PPM output, giving a
 * second decode to compare against. ReadSegments and AllMarkers walk the marker structure of
 * encoded bytes.
 */
#include "codecs/jpeg/tests/jpeg_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace wt::test {
namespace {

namespace fs = std::filesystem;

// Wraps the text in single quotes for the shell, and each embedded quote becomes '\'' (close,
// escaped quote, reopen). For example, a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Accepts only P6 with a maximum of 255, and channels keeps its default of 3. Returns nothing when
// fewer than width*height*3 samples follow; any extra bytes are ignored.
std::optional<Pixels> ParsePnm(const Bytes& file) {
  // "P6\n<w> <h>\n<max>\n" then the samples.
  size_t at = 0;
  auto token = [&]() -> std::string {
    while (at < file.size() && std::isspace(file[at])) ++at;
    std::string text;
    while (at < file.size() && !std::isspace(file[at])) text += static_cast<char>(file[at++]);
    return text;
  };
  const std::string magic = token();
  if (magic != "P6") return std::nullopt;
  Pixels picture;
  picture.width = static_cast<uint32_t>(std::stoul(token()));
  picture.height = static_cast<uint32_t>(std::stoul(token()));
  if (token() != "255") return std::nullopt;
  // The format puts exactly one whitespace byte before the samples, so skipping more could eat a
  // sample whose value looks like whitespace.
  ++at;  // the one whitespace byte before the samples
  const size_t count = size_t{picture.width} * picture.height * 3;
  if (file.size() - at < count) return std::nullopt;
  picture.samples.assign(file.begin() + static_cast<long>(at),
                         file.begin() + static_cast<long>(at + count));
  return picture;
}

}  // namespace

Pixels FixtureSamples(const JpegFixture& fixture) {
  Pixels picture;
  picture.width = fixture.width;
  picture.height = fixture.height;
  picture.channels = fixture.components;
  picture.samples.resize(size_t{fixture.width} * fixture.height * fixture.components);
  size_t i = 0;
  for (uint32_t y = 0; y < fixture.height; ++y) {
    for (uint32_t x = 0; x < fixture.width; ++x) {
      // Tiles 5 wide and 7 high where the sum is a multiple of 3 are inverted. Pixels 0..4, 0..6
      // form one such tile, which gives hard edges against the ramp.
      const bool block = (x / 5 + y / 7) % 3 == 0;
      for (int c = 0; c < fixture.components; ++c) {
        // For x=2, y=1, c=1 this is 14+3+60=77; inside a block that sample becomes 255-19=236.
        const unsigned ramp = (x * 7 + y * 3 + static_cast<unsigned>(c) * 60) % 256;
        picture.samples[i++] = static_cast<uint8_t>(block ? 255 - ramp / 4 : ramp);
      }
    }
  }
  return picture;
}

Bytes CompressSamples(const Pixels& picture, const JpegFixture& settings) {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr errors{};
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &memory, &size);
  compressor.image_width = picture.width;
  compressor.image_height = picture.height;
  compressor.input_components = picture.channels;
  // With 2 channels the space is unknown, which libjpeg stores without colour conversion.
  compressor.in_color_space = picture.channels == 1   ? JCS_GRAYSCALE
                              : picture.channels == 3 ? JCS_RGB
                              : picture.channels == 4 ? JCS_CMYK
                                                      : JCS_UNKNOWN;
  // jpeg_set_defaults derives its defaults from in_color_space, so it must come after it and
  // before the overrides below.
  jpeg_set_defaults(&compressor);
  if (picture.channels == 4) {
    jpeg_set_colorspace(&compressor, settings.ycck ? JCS_YCCK : JCS_CMYK);
    compressor.write_Adobe_marker = settings.adobe_marker ? TRUE : FALSE;
  }
  jpeg_set_quality(&compressor, settings.quality, TRUE);
  compressor.comp_info[0].h_samp_factor = settings.luma_h;
  compressor.comp_info[0].v_samp_factor = settings.luma_v;
  // Grey and two-channel pictures are kept at 1x1 sampling whatever the fixture asks.
  if (picture.channels < 3) {
    compressor.comp_info[0].h_samp_factor = 1;
    compressor.comp_info[0].v_samp_factor = 1;
  }
  if (settings.coding == Coding::kProgressive) jpeg_simple_progression(&compressor);
  if (settings.coding == Coding::kArithmetic) compressor.arith_code = TRUE;
  // Zero means no restart markers.
  compressor.restart_in_rows = static_cast<int>(settings.restart_rows);
  jpeg_start_compress(&compressor, TRUE);
  const size_t row_bytes = size_t{picture.width} * static_cast<size_t>(picture.channels);
  // Feeds one row per call. The const_cast is needed because libjpeg takes non-const rows.
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(picture.samples.data() +
                                         compressor.next_scanline * row_bytes);
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then freed.
  Bytes bytes(memory, memory + size);
  std::free(memory);
  return bytes;
}

Bytes MakeJpeg(const JpegFixture& fixture) {
  return CompressSamples(FixtureSamples(fixture), fixture);
}

bool DjpegAvailable() { return std::system("djpeg -version >/dev/null 2>&1") == 0; }

std::optional<Pixels> DjpegPixels(const std::string& path) {
  // -dct int selects the integer IDCT, -rgb forces RGB output, and -ppm gives the P6 format
  // ParsePnm reads.
  const std::string command = "djpeg -dct int -rgb -ppm " + Quoted(path) + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Bytes output;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    output.insert(output.end(), chunk, chunk + got);
  }
  // The exit status is ignored: whatever output parses is returned.
  pclose(pipe);  // djpeg may end with a failure after a complete picture
  return ParsePnm(output);
}

// Begins after an assumed 2-byte start of image. It stops at a byte other than 0xFF, a length
// below 2, a segment running past the end, or after the start of scan, which is kept. The length
// counts its own 2 bytes.
std::vector<Segment> ReadSegments(const Bytes& file) {
  std::vector<Segment> segments;
  size_t at = 2;  // after the start of image
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    Segment segment;
    segment.marker = file[at + 1];
    const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) break;
    segment.payload.assign(file.begin() + static_cast<long>(at + 4),
                           file.begin() + static_cast<long>(at + 2 + length));
    segments.push_back(segment);
    if (segment.marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

std::vector<uint8_t> AllMarkers(const Bytes& file) {
  std::vector<uint8_t> markers;
  for (size_t at = 0; at + 1 < file.size(); ++at) {
    if (file[at] != 0xFF) continue;
    const uint8_t marker = file[at + 1];
    // 0xFF00 is a stuffed data byte and 0xFFFF padding, so neither is a marker.
    if (marker == 0x00 || marker == 0xFF) continue;  // stuffing, fill
    markers.push_back(marker);
    const bool has_length = marker != 0xD8 && marker != 0xD9 &&
                            (marker < 0xD0 || marker > 0xD7);
    if (has_length && at + 3 < file.size()) {
      // Together with the loop's ++at, this lands on at+2+length. From at=2 with length 16, the
      // next look is at byte 20. Entropy-coded data is then scanned byte by byte.
      at += 1 + (size_t{file[at + 2]} << 8 | file[at + 3]);
    } else {
      ++at;
    }
  }
  return markers;
}

std::string CorpusFile(const std::string& name) {
  return (testing::CorpusDir() / "jpeg" / name).string();
}

}  // namespace wt::test

// Helpers shared by the BMP and icon reader tests: little-endian writers for
// hand-made files, a small DIB builder, and the corpus folder.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "tests/support/test_files.h"

namespace wt::testing {

inline void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value);
  Put16(bytes, at + 2, value >> 16);
}
inline void Append16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 2);
  Put16(bytes, bytes.size() - 2, value);
}
inline void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, value);
}

// A device-independent bitmap as files store it: a 40-byte info header
// (or 124 bytes with `v5`), masks after it for bit fields, a palette of
// 4-byte entries, then `pixels` as given (rows already padded).
struct DibLayout {
  int32_t width = 1;
  int32_t height = 1;  // negative: top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<Colour> palette{};
  std::vector<uint32_t> masks{};  // written after a 40-byte header
  std::vector<uint8_t> pixels{};
};

inline std::vector<uint8_t> BuildDib(const DibLayout& layout) {
  std::vector<uint8_t> dib;
  Append32(dib, 40);
  Append32(dib, static_cast<uint32_t>(layout.width));
  Append32(dib, static_cast<uint32_t>(layout.height));
  Append16(dib, 1);
  Append16(dib, layout.bits);
  Append32(dib, layout.compression);
  Append32(dib, static_cast<uint32_t>(layout.pixels.size()));
  Append32(dib, 2835);
  Append32(dib, 2835);
  Append32(dib, layout.colours_used);
  Append32(dib, 0);
  for (uint32_t mask : layout.masks) Append32(dib, mask);
  for (Colour c : layout.palette) {
    dib.push_back(BlueOf(c));
    dib.push_back(GreenOf(c));
    dib.push_back(RedOf(c));
    dib.push_back(0);
  }
  dib.insert(dib.end(), layout.pixels.begin(), layout.pixels.end());
  return dib;
}

// Every pixel of the bitmap, row by row from the top.
inline std::vector<Colour> ColoursOf(const Bitmap& bitmap) {
  const BitmapView view = bitmap.View();
  std::vector<Colour> colours;
  for (int32_t y = 0; y < view.height; ++y) {
    for (int32_t x = 0; x < view.width; ++x) colours.push_back(view.ColourAt(x, y));
  }
  return colours;
}

// Offsets of the BMP headers' fields, from the start of the file.
namespace bmp {
inline constexpr size_t kFileSize = 2;
inline constexpr size_t kPixelOffset = 10;
inline constexpr size_t kHeaderSize = 14;
inline constexpr size_t kWidth = 18;
inline constexpr size_t kHeight = 22;
inline constexpr size_t kPlanes = 26;
inline constexpr size_t kBits = 28;
inline constexpr size_t kCompression = 30;
inline constexpr size_t kImageSize = 34;
inline constexpr size_t kXDensity = 38;
inline constexpr size_t kYDensity = 42;
inline constexpr size_t kColoursUsed = 46;
inline constexpr size_t kHeadersEnd = 54;
}  // namespace bmp

// A BMP file around BuildDib's bytes, the pixels right after the palette.
inline std::vector<uint8_t> BuildBmp(const DibLayout& layout) {
  const std::vector<uint8_t> dib = BuildDib(layout);
  std::vector<uint8_t> file = {'B', 'M'};
  Append32(file, static_cast<uint32_t>(14 + dib.size()));
  Append32(file, 0);
  Append32(file, static_cast<uint32_t>(14 + dib.size() - layout.pixels.size()));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

// A test name from a file name: letters, digits and underscores only.
inline std::string TestNameOf(std::string name) {
  name = name.substr(0, name.rfind('.'));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace wt::testing

// How a file stored its pixels, beside what they show: a writer of the same
// kind keeps what the trimmed pixels still fit (a grey PNG stays grey, a
// JPEG keeps its tables), and every other writer ignores it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wt {

// The colours as the file held them. The decoded bitmap always has 8-bit
// samples; this says what the file's own model was.
struct ColourModel {
  enum class Kind : uint8_t { kRgb, kGrey, kPalette };
  Kind kind = Kind::kRgb;
  uint8_t bit_depth = 8;  // bits per sample or palette index: 1, 2, 4, 8 or 16
  bool alpha = false;     // an alpha channel, or PNG's tRNS
  // kGrey and kRgb with PNG's tRNS: the one colour, 0x00BBGGRR at 8 bits,
  // that the file marks transparent instead of having an alpha channel.
  std::optional<uint32_t> transparent_key;
  // kPalette: the entries, 0xAABBGGRR, in the file's order.
  std::vector<uint32_t> palette;

  bool operator==(const ColourModel&) const = default;
};

// A JPEG's coding parameters, for a JPEG written from it: what the file's
// frame header and quantization tables hold (the critical parameters a
// transcoder copies), so a re-encode keeps the source's quality and
// sampling.
struct JpegCoding {
  enum class ColourSpace : uint8_t { kGrey, kYCbCr, kRgb, kCmyk, kYcck, kOther };
  struct Component {
    uint8_t h_sampling = 1;  // 1..4
    uint8_t v_sampling = 1;
    uint8_t quant_table = 0;  // the slot (0..3) of its quantization table
    bool operator==(const Component&) const = default;
  };
  struct QuantTable {
    uint8_t slot = 0;  // 0..3
    std::array<uint16_t, 64> values{};  // in natural (row-major) order
    bool operator==(const QuantTable&) const = default;
  };
  ColourSpace colour_space = ColourSpace::kYCbCr;
  std::vector<Component> components;  // in the frame header's order
  std::vector<QuantTable> quant_tables;  // the slots the components use

  bool operator==(const JpegCoding&) const = default;
};

struct SourceCoding {
  ColourModel colour;
  std::optional<JpegCoding> jpeg;  // set when the file was a JPEG

  bool operator==(const SourceCoding&) const = default;
};

}  // namespace wt

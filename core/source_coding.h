// How a file coded its pixels, beyond their layout: a JPEG written from a
// JPEG keeps its tables and sampling, and every other writer ignores it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wt {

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
  std::optional<JpegCoding> jpeg;  // set when the file was a JPEG

  bool operator==(const SourceCoding&) const = default;
};

}  // namespace wt

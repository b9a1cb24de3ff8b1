/*
 * Carries a JPEG's coding parameters from a decompressor to a compressor. After the header is
 * read, ReadJpegCoding copies the colour space, each component's sampling factors and table slot,
 * and the tables those components name. UsableJpegCoding checks the ranges and component counts
 * and picks how an encoder may reuse them. ApplyJpegCoding then installs the tables and factors on
 * a compressor before compression starts.
 */
#include "codecs/jpeg/jpeg_coding.h"

#include <algorithm>

namespace wt {
namespace {

// Colour spaces not listed here, including extended ones, become kOther, which UsableJpegCoding
// refuses.
JpegCoding::ColourSpace ColourSpaceOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return JpegCoding::ColourSpace::kGrey;
    case JCS_YCbCr:
      return JpegCoding::ColourSpace::kYCbCr;
    case JCS_RGB:
      return JpegCoding::ColourSpace::kRgb;
    case JCS_CMYK:
      return JpegCoding::ColourSpace::kCmyk;
    case JCS_YCCK:
      return JpegCoding::ColourSpace::kYcck;
    default:
      return JpegCoding::ColourSpace::kOther;
  }
}

bool HasTable(const JpegCoding& coding, uint8_t slot) {
  return std::any_of(coding.quant_tables.begin(), coding.quant_tables.end(),
                     [slot](const JpegCoding::QuantTable& t) { return t.slot == slot; });
}

// The named slot must be one that ReadJpegCoding kept, so a table the header had not yet defined
// makes the whole coding unusable.
bool IsUsableComponent(const JpegCoding& coding, const JpegCoding::Component& c) {
  return c.h_sampling >= 1 && c.h_sampling <= MAX_SAMP_FACTOR && c.v_sampling >= 1 &&
         c.v_sampling <= MAX_SAMP_FACTOR && c.quant_table < NUM_QUANT_TBLS &&
         HasTable(coding, c.quant_table);
}

bool AreUsableTables(const JpegCoding& coding) {
  return std::all_of(coding.quant_tables.begin(), coding.quant_tables.end(),
                     [](const JpegCoding::QuantTable& t) {
                       // Every value must lie in 1..32767; an empty table list passes this check.
                       return t.slot < NUM_QUANT_TBLS &&
                              std::none_of(t.values.begin(), t.values.end(),
                                           [](uint16_t v) { return v == 0 || v > 32767; });
                     });
}

}  // namespace

JpegCoding ReadJpegCoding(const jpeg_decompress_struct& decompressor) {
  JpegCoding coding;
  coding.colour_space = ColourSpaceOf(decompressor.jpeg_color_space);
  // Only slots that some component names are copied; other defined tables are left out.
  bool used[NUM_QUANT_TBLS] = {};
  for (int i = 0; i < decompressor.num_components; ++i) {
    const jpeg_component_info& info = decompressor.comp_info[i];
    JpegCoding::Component component;
    component.h_sampling = static_cast<uint8_t>(info.h_samp_factor);
    component.v_sampling = static_cast<uint8_t>(info.v_samp_factor);
    // An out-of-range slot wraps in the cast, so -1 becomes 255, which IsUsableComponent refuses
    // against NUM_QUANT_TBLS.
    component.quant_table = static_cast<uint8_t>(info.quant_tbl_no);
    coding.components.push_back(component);
    if (info.quant_tbl_no >= 0 && info.quant_tbl_no < NUM_QUANT_TBLS) {
      used[info.quant_tbl_no] = true;
    }
  }
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    const JQUANT_TBL* table = decompressor.quant_tbl_ptrs[slot];
    if (!used[slot] || table == nullptr) continue;
    JpegCoding::QuantTable kept;
    kept.slot = static_cast<uint8_t>(slot);
    // quantval holds DCTSIZE2 values in natural order, which is the order jpeg_add_quant_table
    // takes.
    std::copy_n(table->quantval, DCTSIZE2, kept.values.begin());
    coding.quant_tables.push_back(kept);
  }
  return coding;
}

JpegCodingUse UsableJpegCoding(const JpegCoding& coding) {
  const bool sound = AreUsableTables(coding) &&
                     std::all_of(coding.components.begin(), coding.components.end(),
                                 [&](const JpegCoding::Component& c) {
                                   return IsUsableComponent(coding, c);
                                 });
  if (!sound) return JpegCodingUse::kNone;
  // The component count must match the colour space; for example, a YCbCr coding with one
  // component gives kNone.
  if (coding.colour_space == JpegCoding::ColourSpace::kGrey && coding.components.size() == 1) {
    return JpegCodingUse::kGrey;
  }
  if (coding.colour_space == JpegCoding::ColourSpace::kYCbCr && coding.components.size() == 3) {
    return JpegCodingUse::kColour;
  }
  if (coding.colour_space == JpegCoding::ColourSpace::kRgb && coding.components.size() == 3) {
    return JpegCodingUse::kRgb;
  }
  return JpegCodingUse::kNone;
}

void ApplyJpegCoding(jpeg_compress_struct* compressor, const JpegCoding& coding) {
  for (const JpegCoding::QuantTable& table : coding.quant_tables) {
    // The values are widened to unsigned int, the type jpeg_add_quant_table takes.
    unsigned int values[DCTSIZE2];
    std::copy(table.values.begin(), table.values.end(), values);
    // Scale 100 keeps each value; tables above 255 make an extended file.
    jpeg_add_quant_table(compressor, table.slot, values, 100, FALSE);
  }
  // Source components beyond the compressor's count are ignored, and compressor components beyond
  // the source's count keep their defaults.
  const auto count = std::min<size_t>(coding.components.size(),
                                      static_cast<size_t>(compressor->num_components));
  for (size_t i = 0; i < count; ++i) {
    jpeg_component_info& info = compressor->comp_info[i];
    info.h_samp_factor = coding.components[i].h_sampling;
    info.v_samp_factor = coding.components[i].v_sampling;
    // This slot number matches the table added above under the same slot.
    info.quant_tbl_no = coding.components[i].quant_table;
  }
}

}  // namespace wt

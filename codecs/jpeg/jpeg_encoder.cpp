#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_library.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "core/pixel_rows.h"

namespace wt {
namespace {

#ifdef JCS_EXTENSIONS
// The library takes blue, green, red rows as they are.
constexpr J_COLOR_SPACE kRowColourSpace = JCS_EXT_BGR;
constexpr bool kTakesBgrRows = true;
#else
constexpr J_COLOR_SPACE kRowColourSpace = JCS_RGB;
constexpr bool kTakesBgrRows = false;
#endif

// How an encoder writes a picture that came from a JPEG.
enum class JpegCodingUse {
  kNone,    // the quality setting, 4:2:0 colour
  kGrey,    // one component with the source's table
  kColour,  // YCbCr with the source's tables and sampling
  kRgb      // R, G and B coded as they are (Adobe transform 0), with the
            // source's tables and sampling
};

bool HasTable(const JpegCoding& coding, uint8_t slot) {
  return std::any_of(coding.quant_tables.begin(), coding.quant_tables.end(),
                     [slot](const JpegCoding::QuantTable& t) { return t.slot == slot; });
}

bool IsUsableComponent(const JpegCoding& coding, const JpegCoding::Component& c) {
  return c.h_sampling >= 1 && c.h_sampling <= MAX_SAMP_FACTOR && c.v_sampling >= 1 &&
         c.v_sampling <= MAX_SAMP_FACTOR && c.quant_table < NUM_QUANT_TBLS &&
         HasTable(coding, c.quant_table);
}

bool AreUsableTables(const JpegCoding& coding) {
  return std::all_of(coding.quant_tables.begin(), coding.quant_tables.end(),
                     [](const JpegCoding::QuantTable& t) {
                       return t.slot < NUM_QUANT_TBLS &&
                              std::none_of(t.values.begin(), t.values.end(),
                                           [](uint16_t v) { return v == 0 || v > 32767; });
                     });
}

// Whether the coding maps onto a file as it is: a grey, YCbCr or RGB source
// whose components, sampling factors and tables are all there and in range.
// CMYK, YCCK and anything unusual give kNone.
JpegCodingUse UsableJpegCoding(const JpegCoding& coding) {
  const bool sound = AreUsableTables(coding) &&
                     std::all_of(coding.components.begin(), coding.components.end(),
                                 [&](const JpegCoding::Component& c) {
                                   return IsUsableComponent(coding, c);
                                 });
  if (!sound) return JpegCodingUse::kNone;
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

// Sets the source's tables and sampling on a compressor already given its
// colour space (grey, YCbCr or RGB) by jpeg_set_defaults/jpeg_set_colorspace;
// call before jpeg_start_compress. Only for a coding UsableJpegCoding took.
// May jump (it calls the library).
void ApplyJpegCoding(jpeg_compress_struct* compressor, const JpegCoding& coding) {
  for (const JpegCoding::QuantTable& table : coding.quant_tables) {
    unsigned int values[DCTSIZE2];
    std::copy(table.values.begin(), table.values.end(), values);
    // Scale 100 keeps each value; tables above 255 make an extended file.
    jpeg_add_quant_table(compressor, table.slot, values, 100, FALSE);
  }
  const auto count = std::min<size_t>(coding.components.size(),
                                      static_cast<size_t>(compressor->num_components));
  for (size_t i = 0; i < count; ++i) {
    jpeg_component_info& info = compressor->comp_info[i];
    info.h_samp_factor = coding.components[i].h_sampling;
    info.v_samp_factor = coding.components[i].v_sampling;
    info.quant_tbl_no = coding.components[i].quant_table;
  }
}

// One encode's library objects and what the picture carries, all made
// before the recovery point: nothing with a destructor is made while the
// library can jump.
struct JpegEncodeContext {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr error_manager{};
  JpegErrorReport report;  // client_data: where JpegErrorExit lands
  std::vector<JpegSegment> segments;  // the metadata's, after the JFIF header
  JpegByteWriter writer;  // the compressor's destination
  // One row of three samples a pixel, for rows the library cannot take as
  // the view holds them; null when every row can be.
  std::unique_ptr<uint8_t[]> scratch;

  JpegEncodeContext() = default;
  JpegEncodeContext(const JpegEncodeContext&) = delete;
  JpegEncodeContext& operator=(const JpegEncodeContext&) = delete;
  // Also after an error: the library is done with the object, which the
  // zero start makes safe to destroy even if it was never created.
  ~JpegEncodeContext() { jpeg_destroy_compress(&compressor); }
};

// What the rows become: three samples a pixel, or one grey sample; and
// whether the view's own rows are what the library reads.
struct RowPlan {
  JpegCodingUse use = JpegCodingUse::kNone;
  Colour background = kWhite;  // under a pixel with alpha
  bool as_stored = false;
  bool grey() const { return use == JpegCodingUse::kGrey; }
  int components() const { return grey() ? 1 : 3; }
};

// 8-bit grey rows for a grey file, 8-bit blue, green, red for a colour one
// (where the library takes that order), with nothing transparent in them.
bool RowsTakenAsStored(const BitmapView& view, const RowPlan& plan) {
  if (view.key) return false;
  return plan.grey() ? view.layout == kGrey8 : kTakesBgrRows && view.layout == kBgr8;
}

// True when every pixel shows a grey (red = green = blue) over the
// background: only then does a grey source's one component hold the picture
// whole. `scratch` holds one shown row.
bool ShowsOnlyGrey(const BitmapView& view, Colour background, uint8_t* scratch) {
  if (view.layout.channels == Channels::kGrey && !view.key) return true;
  const auto width = static_cast<size_t>(view.width);
  for (int32_t y = 0; y < view.height; ++y) {
    ShownRow(view, y, background, scratch);
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* bgr = scratch + 3 * x;
      if (bgr[0] != bgr[1] || bgr[1] != bgr[2]) return false;
    }
  }
  return true;
}

// Picture row y as the library takes it: the view's own row when the plan
// says so, else the row as it shows over the background (16-bit samples by
// their high byte, palette entries looked up), in the library's order or as
// its grey, in `scratch`.
JSAMPROW Scanline(const BitmapView& view, int32_t y, const RowPlan& plan, uint8_t* scratch) {
  // The library only reads its input rows.
  if (plan.as_stored) return const_cast<JSAMPLE*>(view.Row(y));
  ShownRow(view, y, plan.background, scratch);
  const auto width = static_cast<size_t>(view.width);
  if (plan.grey()) {
    // Forward, in place: sample x comes from 3x + 1, never behind it.
    for (size_t x = 0; x < width; ++x) scratch[x] = scratch[3 * x + 1];
  } else if (!kTakesBgrRows) {
    for (size_t x = 0; x < width; ++x) std::swap(scratch[3 * x], scratch[3 * x + 2]);
  }
  return scratch;
}

// Huffman tables made for the picture need every coefficient of it held
// at once; a bigger picture gets the standard tables (some 6% larger).
constexpr uint64_t kMaxOptimizedCoefficientBytes = uint64_t{512} << 20;

// Bytes of all the coefficients of the compressor's picture: 128 a block.
uint64_t CoefficientBytes(const jpeg_compress_struct& compressor) {
  int max_h = 1;
  int max_v = 1;
  for (int i = 0; i < compressor.num_components; ++i) {
    max_h = std::max(max_h, compressor.comp_info[i].h_samp_factor);
    max_v = std::max(max_v, compressor.comp_info[i].v_samp_factor);
  }
  const auto blocks = [](uint64_t pixels, int factor, int max_factor) {
    const uint64_t samples = (pixels * static_cast<uint64_t>(factor) + max_factor - 1) /
                             static_cast<uint64_t>(max_factor);
    return (samples + DCTSIZE - 1) / DCTSIZE;
  };
  uint64_t total = 0;
  for (int i = 0; i < compressor.num_components; ++i) {
    const jpeg_component_info& info = compressor.comp_info[i];
    total += blocks(compressor.image_width, info.h_samp_factor, max_h) *
             blocks(compressor.image_height, info.v_samp_factor, max_v);
  }
  return total * DCTSIZE2 * sizeof(JCOEF);
}

// The source's tables and sampling, or the quality with the library's
// defaults (4:2:0 colour).
void SetCoding(jpeg_compress_struct* compressor, const RowPlan& plan,
               const JpegWriteSettings& settings) {
  jpeg_set_defaults(compressor);
  if (plan.use == JpegCodingUse::kNone) {
    jpeg_set_quality(compressor, settings.quality, FALSE);
    return;
  }
  // RGB stays RGB: an Adobe marker saying so, no JFIF header (which would
  // make readers take the samples for YCbCr).
  if (plan.use == JpegCodingUse::kRgb) jpeg_set_colorspace(compressor, JCS_RGB);
  ApplyJpegCoding(compressor, *settings.coding);
  // Huffman tables made for the picture: the same coefficients in fewer
  // bytes than the standard tables give, for holding them all at once.
  compressor->optimize_coding =
      CoefficientBytes(*compressor) <= kMaxOptimizedCoefficientBytes ? TRUE : FALSE;
}

// The only recovery point of the encode. False after a library error, whose
// message the report holds.
bool Compress(JpegEncodeContext& context, ByteSink& sink, const BitmapView& view,
              const PictureMetadata& metadata, const JpegWriteSettings& settings,
              const RowPlan& plan) {
  jpeg_compress_struct& compressor = context.compressor;
  compressor.err = JpegEncoderErrors(&context.error_manager);
  compressor.client_data = &context.report;
  if (setjmp(context.report.recovery) != 0) return false;
  jpeg_create_compress(&compressor);
  JpegWriteByteSink(&compressor, &context.writer, sink);
  // A negative side becomes a huge one, which the library refuses.
  compressor.image_width = static_cast<JDIMENSION>(view.width);
  compressor.image_height = static_cast<JDIMENSION>(view.height);
  compressor.input_components = plan.components();
  compressor.in_color_space = plan.grey() ? JCS_GRAYSCALE : kRowColourSpace;
  SetCoding(&compressor, plan, settings);
  SetJpegDensity(&compressor, metadata.resolution);
  jpeg_start_compress(&compressor, TRUE);
  WriteJpegMetadata(&compressor, context.segments);
  // Started, so both sides are within 1..65500.
  for (JDIMENSION line = 0; line < compressor.image_height; ++line) {
    JSAMPROW rows[1] = {
        Scanline(view, static_cast<int32_t>(line), plan, context.scratch.get())};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  return true;
}

}  // namespace

Status EncodeJpeg(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                  const JpegWriteSettings& settings) {
  RowPlan plan;
  plan.background = settings.background;
  if (settings.coding != nullptr) plan.use = UsableJpegCoding(*settings.coding);
  plan.as_stored = RowsTakenAsStored(view, plan);
  JpegEncodeContext context;
  context.segments = JpegMetadataSegments(metadata);
  if (!plan.as_stored && view.width > 0) {
    context.scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(view.width) * 3]);
    if (!context.scratch) return Status(StatusCode::kTooLarge, "JPEG: no memory for a row");
    // A grey source whose pixels show colour (a coloured background under
    // alpha) keeps its colour instead.
    if (plan.grey() && !ShowsOnlyGrey(view, plan.background, context.scratch.get())) {
      plan.use = JpegCodingUse::kNone;
      plan.as_stored = RowsTakenAsStored(view, plan);
    }
  }
  if (!Compress(context, sink, view, metadata, settings, plan)) {
    return JpegErrorStatus(context.report, StatusCode::kWriteFailed);
  }
  return Status::Ok();
}

Status EncodeJpeg(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                  int quality) {
  JpegWriteSettings settings;
  settings.quality = quality;
  return EncodeJpeg(view, metadata, sink, settings);
}

}  // namespace wt

#include "codecs/jpeg/jpeg_lossless_cut.h"

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "codecs/jpeg/jpeg_library.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "core/pixel_buffer.h"

namespace wt {
namespace {

// One component's coefficients, held whole for the cut: every block row of
// the component (rounded up to its iMCU) at once, from the program's own
// pages, followed by the table of row pointers the library reads them by.
// The library sees it as a virtual block array of the decompressor.
struct HeldBlockArray {
  JDIMENSION blocks_per_row = 0;
  JDIMENSION rows = 0;
  PixelBuffer memory;  // the blocks, then `rows` row pointers
  JBLOCKARRAY row_table = nullptr;
};

// What the compressor reads as a component's virtual block array: the
// held array of the source seen from the cut's first block row and column,
// through a table of row pointers rebuilt on each access. Nothing is copied.
struct BlockArrayView {
  const HeldBlockArray* source = nullptr;
  JDIMENSION first_row = 0;
  JDIMENSION first_column = 0;
  JDIMENSION rows = 0;  // of the cut, rounded up to the compressor's iMCU
  std::array<JBLOCKROW, MAX_SAMP_FACTOR> row_table{};
};

using RealizeMethod = void (*)(j_common_ptr);
using AccessMethod = JBLOCKARRAY (*)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION,
                                     boolean);

// Everything one cut holds, made before its recovery point so that
// nothing with a destructor is made while the library can jump. Both
// library objects name it (as the JpegErrorReport it is) in client_data:
// their errors land at its recovery point, and the memory methods below
// find their arrays through it.
struct JpegCutContext : JpegErrorReport {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr decompressor_errors{};
  jpeg_compress_struct compressor{};
  jpeg_error_mgr compressor_errors{};
  bool decompressor_made = false;
  bool compressor_made = false;
  JpegByteReader reader;  // the decompressor's data source
  JpegByteWriter writer;  // the compressor's destination
  std::vector<uint8_t> read_block;
  PixelPages pages;
  std::array<HeldBlockArray, MAX_COMPONENTS> held;
  size_t held_count = 0;
  std::array<BlockArrayView, MAX_COMPONENTS> views;
  std::array<jvirt_barray_ptr, MAX_COMPONENTS> view_handles{};
  // The library's own methods, for arrays that are not the cut's.
  RealizeMethod library_realize = nullptr;
  AccessMethod library_decompressor_access = nullptr;
  AccessMethod library_compressor_access = nullptr;
  JpegCoding coding;
  std::vector<JpegSegment> segments;  // the metadata's, after the JFIF header
  std::vector<uint8_t> jfif_payload;
  bool writing = false;  // the compressor has started writing the output

  JpegCutContext() = default;
  JpegCutContext(const JpegCutContext&) = delete;
  JpegCutContext& operator=(const JpegCutContext&) = delete;
  ~JpegCutContext() {
    // Also after an error: the library is done with the objects. The held
    // arrays go after them, with the members.
    if (compressor_made) jpeg_destroy_compress(&compressor);
    if (decompressor_made) jpeg_destroy_decompress(&decompressor);
  }
};

JpegCutContext& ContextOf(j_common_ptr object) {
  return static_cast<JpegCutContext&>(*static_cast<JpegErrorReport*>(object->client_data));
}

[[noreturn]] void Fail(j_common_ptr object, int code) {
  object->err->msg_code = code;
  (*object->err->error_exit)(object);
  std::abort();  // error_exit never returns
}

// Any warning fails the cut, as an error: a warning means the library
// would fill in or guess data, and a cut must hold the source's own. The
// caller then encodes the decoded pixels instead.
void FailOnWarning(j_common_ptr object, int message_level) {
  if (message_level < 0) (*object->err->error_exit)(object);
}

// The decompressor's request for a component's block array: a slot of the
// context, realized whole by HoldArrays.
jvirt_barray_ptr RequestHeldArray(j_common_ptr object, int, boolean, JDIMENSION blocks_per_row,
                                  JDIMENSION rows, JDIMENSION) {
  JpegCutContext& context = ContextOf(object);
  if (context.held_count == context.held.size()) Fail(object, JERR_OUT_OF_MEMORY);
  HeldBlockArray& array = context.held[context.held_count++];
  array.blocks_per_row = blocks_per_row;
  array.rows = rows;
  return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// Gives each requested array its memory: zero-filled pages, so a
// progressive file's blocks start at zero as the library expects.
void HoldArrays(j_common_ptr object) {
  JpegCutContext& context = ContextOf(object);
  for (size_t i = 0; i < context.held_count; ++i) {
    HeldBlockArray& array = context.held[i];
    if (array.row_table != nullptr) continue;
    // Within the memory limit checked after the header, so no overflow.
    const size_t row_bytes = size_t{array.blocks_per_row} * sizeof(JBLOCK);
    const size_t block_bytes = row_bytes * array.rows;
    const size_t bytes = block_bytes + size_t{array.rows} * sizeof(JBLOCKROW);
    array.memory = AllocatePixels(bytes, context.pages);
    if (!array.memory) Fail(object, JERR_OUT_OF_MEMORY);
    array.row_table = reinterpret_cast<JBLOCKARRAY>(array.memory.get() + block_bytes);
    for (JDIMENSION row = 0; row < array.rows; ++row) {
      array.row_table[row] = reinterpret_cast<JBLOCKROW>(array.memory.get() + row * row_bytes);
    }
  }
  context.library_realize(object);
}

const HeldBlockArray* HeldArrayOf(const JpegCutContext& context, jvirt_barray_ptr handle) {
  for (size_t i = 0; i < context.held_count; ++i) {
    if (static_cast<const void*>(&context.held[i]) == static_cast<const void*>(handle)) {
      return &context.held[i];
    }
  }
  return nullptr;
}

JBLOCKARRAY AccessHeldArray(j_common_ptr object, jvirt_barray_ptr handle, JDIMENSION start_row,
                            JDIMENSION rows, boolean writable) {
  JpegCutContext& context = ContextOf(object);
  const HeldBlockArray* array = HeldArrayOf(context, handle);
  if (array == nullptr) {
    return context.library_decompressor_access(object, handle, start_row, rows, writable);
  }
  if (array->row_table == nullptr || start_row > array->rows || rows > array->rows - start_row) {
    Fail(object, JERR_BAD_VIRTUAL_ACCESS);
  }
  return array->row_table + start_row;
}

// The compressor's access: the rows of the cut, as rows of the source
// moved down and right by the cut's first block.
JBLOCKARRAY AccessArrayView(j_common_ptr object, jvirt_barray_ptr handle, JDIMENSION start_row,
                            JDIMENSION rows, boolean writable) {
  JpegCutContext& context = ContextOf(object);
  BlockArrayView* view = nullptr;
  for (size_t i = 0; i < context.held_count; ++i) {
    if (context.view_handles[i] == handle) view = &context.views[i];
  }
  if (view == nullptr) {
    return context.library_compressor_access(object, handle, start_row, rows, writable);
  }
  const HeldBlockArray& source = *view->source;
  if (writable || rows > view->row_table.size() || start_row > view->rows ||
      rows > view->rows - start_row || view->first_row + start_row + rows > source.rows) {
    Fail(object, JERR_BAD_VIRTUAL_ACCESS);
  }
  for (JDIMENSION i = 0; i < rows; ++i) {
    view->row_table[i] = source.row_table[view->first_row + start_row + i] + view->first_column;
  }
  return view->row_table.data();
}

Status TooLarge() {
  return Status(StatusCode::kTooLarge,
                "JPEG: a lossless cut would need more than the memory limit");
}

// Bytes the decompressor's block arrays will hold: every component's
// blocks, rounded up to its iMCU, and a row pointer for each block row.
uint64_t HeldBytes(const jpeg_decompress_struct& decompressor) {
  uint64_t total = 0;
  for (int c = 0; c < decompressor.num_components; ++c) {
    const jpeg_component_info& info = decompressor.comp_info[c];
    const auto round_up = [](uint64_t n, int factor) {
      const auto f = static_cast<uint64_t>(factor);
      return (n + f - 1) / f * f;
    };
    const uint64_t columns = round_up(info.width_in_blocks, info.h_samp_factor);
    const uint64_t rows = round_up(info.height_in_blocks, info.v_samp_factor);
    total += rows * (columns * sizeof(JBLOCK) + sizeof(JBLOCKROW));
  }
  return total;
}

// The box grown up and left to the block boundary at or before its corner.
Rect CutFrom(const Rect& box, int block_width, int block_height) {
  const int32_t left = box.left / block_width * block_width;
  const int32_t top = box.top / block_height * block_height;
  return Rect{left, top, box.left + box.width - left, box.top + box.height - top};
}

bool BoxInside(const Rect& box, const jpeg_decompress_struct& decompressor) {
  return box.width > 0 && box.height > 0 && box.left >= 0 && box.top >= 0 &&
         int64_t{box.left} + box.width <= decompressor.image_width &&
         int64_t{box.top} + box.height <= decompressor.image_height;
}

// How the cut ended, before any text is made for it.
enum class CutOutcome {
  kWritten,
  kLibraryError,  // the report holds the library's message
  kUnusualCoding,
  kBoxOutside,
  kBeyondMemory,
};

// Points the compressor's arrays at the cut's blocks of the source's. Call
// once the compressor knows its components' sizes (after
// jpeg_write_coefficients: it reads no block before the finish).
void MakeViews(JpegCutContext& context, const Rect& cut) {
  const jpeg_decompress_struct& decompressor = context.decompressor;
  const jpeg_compress_struct& compressor = context.compressor;
  for (int c = 0; c < decompressor.num_components; ++c) {
    const jpeg_component_info& from = decompressor.comp_info[c];
    const jpeg_component_info& to = compressor.comp_info[c];
    BlockArrayView& view = context.views[static_cast<size_t>(c)];
    view.source = &context.held[static_cast<size_t>(c)];
    // A block covers 8 × max / factor pixels; the cut's corner is on an
    // iMCU boundary, so on a block boundary of every component.
    view.first_column = static_cast<JDIMENSION>(cut.left) *
                        static_cast<JDIMENSION>(from.h_samp_factor) /
                        static_cast<JDIMENSION>(DCTSIZE * decompressor.max_h_samp_factor);
    view.first_row = static_cast<JDIMENSION>(cut.top) *
                     static_cast<JDIMENSION>(from.v_samp_factor) /
                     static_cast<JDIMENSION>(DCTSIZE * decompressor.max_v_samp_factor);
    const auto v = static_cast<JDIMENSION>(to.v_samp_factor);
    view.rows = (to.height_in_blocks + v - 1) / v * v;
  }
}

// The compressor set up as the source was coded, for the cut's size: the
// same tables and sampling, the same progression (or none), Huffman tables
// made for the cut, and no marker of its own after the start of image.
void SetUpCompressor(JpegCutContext& context, const Rect& cut, ByteSink& sink) {
  jpeg_decompress_struct& decompressor = context.decompressor;
  jpeg_compress_struct& compressor = context.compressor;
  jpeg_copy_critical_parameters(&decompressor, &compressor);
  compressor.image_width = static_cast<JDIMENSION>(cut.width);
  compressor.image_height = static_cast<JDIMENSION>(cut.height);
  // One grey component's blocks are 8 × 8 pixels whatever factors its
  // frame names; at 1 × 1 each iMCU is one block row, as the views are cut.
  if (compressor.num_components == 1) {
    compressor.comp_info[0].h_samp_factor = 1;
    compressor.comp_info[0].v_samp_factor = 1;
  }
  compressor.write_JFIF_header = FALSE;
  compressor.write_Adobe_marker = FALSE;
  compressor.arith_code = FALSE;
  compressor.optimize_coding = TRUE;
  if (decompressor.progressive_mode) jpeg_simple_progression(&compressor);
  JpegWriteByteSink(&compressor, &context.writer, sink);
}

// The only recovery point of the cut. Reads the source's coefficients into
// arrays held whole, then writes the cut's blocks of them.
CutOutcome CutInContext(JpegCutContext& context, const ByteSource& source, const Rect& box,
                        const Limits& limits, ByteSink& sink, Rect* cut) {
  jpeg_decompress_struct& decompressor = context.decompressor;
  jpeg_compress_struct& compressor = context.compressor;
  decompressor.err = JpegDecoderErrors(&context.decompressor_errors);
  context.decompressor_errors.emit_message = FailOnWarning;
  decompressor.client_data = static_cast<JpegErrorReport*>(&context);
  compressor.err = JpegEncoderErrors(&context.compressor_errors);
  compressor.client_data = static_cast<JpegErrorReport*>(&context);
  if (setjmp(context.recovery) != 0) return CutOutcome::kLibraryError;
  // Marked first: destroying a half-made object is safe, leaking one is not.
  context.decompressor_made = true;
  jpeg_create_decompress(&decompressor);
  JpegLimitScans(&decompressor, limits.jpeg_scan_budget);
  jpeg_memory_mgr& decompressor_memory = *decompressor.mem;
  context.library_realize = decompressor_memory.realize_virt_arrays;
  context.library_decompressor_access = decompressor_memory.access_virt_barray;
  decompressor_memory.request_virt_barray = RequestHeldArray;
  decompressor_memory.realize_virt_arrays = HoldArrays;
  decompressor_memory.access_virt_barray = AccessHeldArray;
  JpegReadByteSource(&decompressor, &context.reader, source, &context.read_block);
  jpeg_read_header(&decompressor, TRUE);

  // Nothing here calls the library, so nothing can jump.
  context.coding = ReadJpegCoding(decompressor);
  const std::optional<Rect> planned = PlannedJpegCut(context.coding, box);
  if (!planned) return CutOutcome::kUnusualCoding;
  if (!BoxInside(box, decompressor)) return CutOutcome::kBoxOutside;
  if (HeldBytes(decompressor) > kJpegLosslessCutMaxMemory) return CutOutcome::kBeyondMemory;
  *cut = *planned;

  jvirt_barray_ptr* read = jpeg_read_coefficients(&decompressor);
  for (int c = 0; c < decompressor.num_components; ++c) {
    if (read[c] != reinterpret_cast<jvirt_barray_ptr>(&context.held[static_cast<size_t>(c)])) {
      Fail(reinterpret_cast<j_common_ptr>(&decompressor), JERR_BAD_VIRTUAL_ACCESS);
    }
  }
  context.compressor_made = true;
  jpeg_create_compress(&compressor);
  context.library_compressor_access = compressor.mem->access_virt_barray;
  compressor.mem->access_virt_barray = AccessArrayView;
  context.writing = true;
  SetUpCompressor(context, *cut, sink);
  for (int c = 0; c < decompressor.num_components; ++c) {
    context.view_handles[static_cast<size_t>(c)] =
        reinterpret_cast<jvirt_barray_ptr>(&context.views[static_cast<size_t>(c)]);
  }
  jpeg_write_coefficients(&compressor, context.view_handles.data());
  MakeViews(context, *cut);
  jpeg_write_marker(&compressor, JPEG_APP0, context.jfif_payload.data(),
                    static_cast<unsigned int>(context.jfif_payload.size()));
  WriteJpegMetadata(&compressor, context.segments);
  jpeg_finish_compress(&compressor);
  jpeg_finish_decompress(&decompressor);
  return CutOutcome::kWritten;
}

}  // namespace

std::optional<Rect> PlannedJpegCut(const JpegCoding& coding, const Rect& box) {
  if (box.left < 0 || box.top < 0) return std::nullopt;
  if (coding.colour_space == JpegCoding::ColourSpace::kGrey && coding.components.size() == 1) {
    return CutFrom(box, 8, 8);
  }
  // CMYK and YCCK would lose how their samples are meant (the Adobe marker
  // is not copied); RGB files carry no JFIF header. The usual samplings:
  // chroma at 1 × 1, luma at one of these.
  if (coding.colour_space != JpegCoding::ColourSpace::kYCbCr || coding.components.size() != 3 ||
      coding.components[1].h_sampling != 1 || coding.components[1].v_sampling != 1 ||
      coding.components[2].h_sampling != 1 || coding.components[2].v_sampling != 1) {
    return std::nullopt;
  }
  const int h = coding.components[0].h_sampling;
  const int v = coding.components[0].v_sampling;
  const bool usual = (h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2) ||
                     (h == 1 && v == 2) || (h == 4 && v == 1);
  if (!usual) return std::nullopt;
  return CutFrom(box, 8 * h, 8 * v);
}

Result<Rect> CutJpegCoefficients(const ByteSource& source, const Rect& box,
                                 const PictureMetadata& metadata, const Limits& limits,
                                 ByteSink& sink) {
  JpegCutContext context;
  try {
    context.read_block.reserve(kJpegReadBlockBytes);
    context.segments = JpegMetadataSegments(metadata);
    context.jfif_payload = JfifSegmentPayload(metadata.resolution);
  } catch (const std::bad_alloc&) {
    return TooLarge();
  }
  context.pages = limits.pages;
  Rect cut;
  switch (CutInContext(context, source, box, limits, sink, &cut)) {
    case CutOutcome::kWritten:
      return cut;
    case CutOutcome::kLibraryError:
      if (context.reader.short_read) {
        return Result<Rect>(StatusCode::kDamaged, "JPEG: the file could not be read whole");
      }
      // Once writing, a failed write is the output's fault, not the data's.
      if (context.writing && context.error_code == JERR_FILE_WRITE) {
        return JpegErrorStatus(context, StatusCode::kWriteFailed);
      }
      return JpegErrorStatus(context, StatusCode::kDamaged);
    case CutOutcome::kUnusualCoding:
      return Result<Rect>(
          StatusCode::kUnsupported,
          "JPEG: only grey and YCbCr pictures of usual sampling are cut losslessly");
    case CutOutcome::kBoxOutside:
      return Result<Rect>(StatusCode::kUnsupported, "JPEG: the box is not inside the picture");
    case CutOutcome::kBeyondMemory:
      return TooLarge();
  }
  return TooLarge();
}

}  // namespace wt

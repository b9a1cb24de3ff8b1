#include "codecs/jpeg/jpeg_salvage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace wt {
namespace {

// When the Huffman decoder meets a marker, its bit buffer holds at most 64
// bits; each further MCU takes at least one of them, and one more is then
// decoded from the zero bits the library stuffs in. Every MCU after that
// is all zero, restarts or not, since a restart past the end-of-image
// marker leaves the decoder without data.
constexpr uint64_t kMcusAfterMarker = 128;
// The rows of one iMCU row are made from the coefficients of its neighbours
// too: one iMCU row either side for the chroma upsampling, and two block
// rows either side for a progressive picture's block smoothing.
constexpr uint64_t kNeighbourImcuRows = 3;

struct DataEndWatch {
  jpeg_progress_mgr library;  // first, so the library's pointer is ours too
  jpeg_progress_mgr* wrapped = nullptr;  // the monitor installed before
  bool marker_seen = false;
  // From this iMCU row on, every block holds zero coefficients; UINT64_MAX
  // while unknown.
  uint64_t zero_from_imcu_row = UINT64_MAX;
};

void WatchProgress(j_common_ptr object) {
  auto* watch = reinterpret_cast<DataEndWatch*>(object->progress);
  if (watch->wrapped != nullptr) {
    // The wrapped monitor finds its own record through the object, as when
    // it was installed alone.
    object->progress = watch->wrapped;
    (*watch->wrapped->progress_monitor)(object);
    object->progress = &watch->library;
  }
  if (!object->is_decompressor || watch->marker_seen) return;
  const auto decompressor = reinterpret_cast<j_decompress_ptr>(object);
  if (decompressor->unread_marker != JPEG_EOI) return;
  watch->marker_seen = true;
  // Only blocks the first scan never reached, in every component, hold no
  // data at all: with the first scan cut short, no later scan exists. It
  // must start every component (sequential, or progressive DC first).
  const jpeg_decompress_struct& d = *decompressor;
  if (d.arith_code || d.input_scan_number != 1 || d.comps_in_scan != d.num_components ||
      d.Ss != 0 || d.Ah != 0 || d.MCUs_per_row == 0) {
    return;
  }
  watch->zero_from_imcu_row =
      d.input_iMCU_row + (kMcusAfterMarker + d.MCUs_per_row - 1) / d.MCUs_per_row;
}

const DataEndWatch* WatchOf(const jpeg_decompress_struct& decompressor) {
  if (decompressor.progress == nullptr ||
      decompressor.progress->progress_monitor != WatchProgress) {
    return nullptr;
  }
  return reinterpret_cast<const DataEndWatch*>(decompressor.progress);
}

// Every pixel of the row the same, and the row the same as the one above.
bool IsSteadyRow(const uint8_t* row, const uint8_t* above, size_t bytes, size_t pixel_bytes) {
  if (std::memcmp(row, above, bytes) != 0) return false;
  for (size_t i = pixel_bytes; i < bytes; ++i) {
    if (row[i] != row[i - pixel_bytes]) return false;
  }
  return true;
}

}  // namespace

bool JpegLengthCanHoldPicture(const jpeg_decompress_struct& decompressor, uint64_t length) {
  if (decompressor.arith_code) return true;
  if (uint64_t{decompressor.image_width} * decompressor.image_height <= kJpegFreePixels) {
    return true;
  }
  uint64_t blocks = 0;
  for (int c = 0; c < decompressor.num_components; ++c) {
    const jpeg_component_info& component = decompressor.comp_info[c];
    blocks += uint64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  return length >= (blocks + 7) / 8;
}

void JpegWatchForDataEnd(j_decompress_ptr decompressor) {
  void* memory = (*decompressor->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(DataEndWatch));
  auto* watch = new (memory) DataEndWatch;
  watch->library = {};
  watch->library.progress_monitor = WatchProgress;
  watch->wrapped = decompressor->progress;
  decompressor->progress = &watch->library;
}

bool JpegFillRowsWithoutData(const jpeg_decompress_struct& decompressor, uint8_t* buffer,
                             size_t stride, uint32_t row, uint32_t width, uint32_t height,
                             int pixel_bytes) {
  const DataEndWatch* watch = WatchOf(decompressor);
  if (watch == nullptr || watch->zero_from_imcu_row == UINT64_MAX || row == 0 ||
      row + 1 >= height) {
    return false;
  }
  // No scaling is asked for: an iMCU row is max_v_samp_factor blocks high.
  const uint64_t imcu_rows_high = uint64_t{static_cast<unsigned>(decompressor.max_v_samp_factor)} * DCTSIZE;
  if (uint64_t{row} != (watch->zero_from_imcu_row + kNeighbourImcuRows) * imcu_rows_high) {
    return false;
  }
  const uint8_t* steady = buffer + size_t{row} * stride;
  const auto step = static_cast<size_t>(pixel_bytes);
  const size_t bytes = size_t{width} * step;
  // What the reasoning above promises, checked where it is cheap to.
  if (!IsSteadyRow(steady, steady - stride, bytes, step)) return false;
  for (uint32_t y = row + 1; y < height; ++y) {
    std::memcpy(buffer + size_t{y} * stride, steady, bytes);
  }
  return true;
}

}  // namespace wt

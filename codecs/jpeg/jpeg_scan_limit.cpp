#include "codecs/jpeg/jpeg_scan_limit.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

namespace wt {
namespace {

void CheckScanCount(j_common_ptr object) {
  if (!object->is_decompressor) return;
  const auto decompressor = reinterpret_cast<j_decompress_ptr>(object);
  // The monitor runs only once the header is read, so the size is known.
  if (decompressor->input_scan_number >
      JpegScanLimit(decompressor->image_width, decompressor->image_height)) {
    // Ended like any library error; the library has no message for it, and
    // the decoder's error exit writes none.
    (*object->err->error_exit)(object);
  }
}

}  // namespace

int JpegScanLimit(uint32_t width, uint32_t height) {
  const uint64_t pixels = std::max<uint64_t>(uint64_t{width} * height, 1);
  const uint64_t allowed = kJpegScanBudget / pixels;
  return static_cast<int>(std::clamp<uint64_t>(allowed, kJpegMinScans, kJpegMaxScans));
}

void JpegLimitScans(j_decompress_ptr decompressor) {
  void* memory = (*decompressor->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT,
      sizeof(jpeg_progress_mgr));
  auto* monitor = static_cast<jpeg_progress_mgr*>(memory);
  *monitor = {};
  monitor->progress_monitor = CheckScanCount;
  decompressor->progress = monitor;
}

}  // namespace wt

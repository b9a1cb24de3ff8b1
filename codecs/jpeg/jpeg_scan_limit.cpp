#include "codecs/jpeg/jpeg_scan_limit.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_errors.h"

namespace wt {
namespace {

struct ScanMonitor {
  jpeg_progress_mgr library;  // first, so the library's pointer is ours too
  uint64_t budget;
};

void CheckScanCount(j_common_ptr object) {
  if (!object->is_decompressor) return;
  const auto decompressor = reinterpret_cast<j_decompress_ptr>(object);
  const auto* monitor = reinterpret_cast<const ScanMonitor*>(decompressor->progress);
  // The monitor runs only once the header is read, so the size is known.
  const int limit =
      JpegScanLimit(decompressor->image_width, decompressor->image_height, monitor->budget);
  if (decompressor->input_scan_number > limit) {
    // Ended like any library error, with this codec's own message.
    object->err->msg_code = kJpegTooManyScans;
    object->err->msg_parm.i[0] = limit;
    (*object->err->error_exit)(object);
  }
}

}  // namespace

int JpegScanLimit(uint32_t width, uint32_t height, uint64_t budget) {
  const uint64_t pixels = std::max<uint64_t>(uint64_t{width} * height, 1);
  const uint64_t allowed = budget / pixels;
  return static_cast<int>(std::clamp<uint64_t>(allowed, kJpegMinScans, kJpegMaxScans));
}

void JpegLimitScans(j_decompress_ptr decompressor, uint64_t budget) {
  void* memory = (*decompressor->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(ScanMonitor));
  auto* monitor = static_cast<ScanMonitor*>(memory);
  monitor->library = {};
  monitor->library.progress_monitor = CheckScanCount;
  monitor->budget = budget;
  decompressor->progress = &monitor->library;
}

}  // namespace wt

#include "codecs/jpeg/jpeg_scan_limit.h"

#include <cstdio>

#include <jpeglib.h>

namespace wt {
namespace {

void CheckScanCount(j_common_ptr object) {
  if (!object->is_decompressor) return;
  const auto decompressor = reinterpret_cast<j_decompress_ptr>(object);
  if (decompressor->input_scan_number > kJpegMaxScans) {
    // Ended like any library error; the library has no message for it, and
    // the decoder's error exit writes none.
    (*object->err->error_exit)(object);
  }
}

}  // namespace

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

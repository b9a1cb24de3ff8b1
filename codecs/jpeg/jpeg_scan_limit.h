// A bound on the scans of one picture. A progressive file may carry any
// number of scans, and the library decodes every one of them before the
// first row comes out: a small file could keep it busy without end. Each
// scan costs a pass over the picture, so the bound shrinks as the picture
// grows. Past it the decode ends as on a library error (kJpegTooManyScans).
#pragma once

#include <cstdint>

struct jpeg_decompress_struct;

namespace wt {

// Far more scans than any encoder writes for one picture.
inline constexpr int kJpegMaxScans = 500;
// Still more than the usual progressive scripts (six to ten scans), for
// pictures so large that the budget would allow fewer.
inline constexpr int kJpegMinScans = 32;

// The scans accepted for a picture of width × height, given a budget of
// scans times pixels (Limits::jpeg_scan_budget).
int JpegScanLimit(uint32_t width, uint32_t height, uint64_t budget);

// Installs the limit as the decompressor's progress monitor (its record from
// the permanent pool). Call after the decompressor is created.
void JpegLimitScans(jpeg_decompress_struct* decompressor, uint64_t budget);

}  // namespace wt

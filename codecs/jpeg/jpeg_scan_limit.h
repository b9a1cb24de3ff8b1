// A bound on the scans of one picture. A progressive file may carry any
// number of scans, and the library decodes every one of them before the
// first row comes out: a small file could keep it busy without end. Each
// scan costs a pass over the picture, so the bound shrinks as the picture
// grows. Past it the decode ends as on a library error.
#pragma once

#include <cstdint>

struct jpeg_decompress_struct;

namespace wt {

// Far more scans than any encoder writes for one picture.
inline constexpr int kJpegMaxScans = 500;
// Still more than the usual progressive scripts (six to ten scans), for
// pictures so large that the budget below would allow fewer.
inline constexpr int kJpegMinScans = 32;
// Scans times pixels: a few seconds of decoding on top of one pass.
inline constexpr uint64_t kJpegScanBudget = uint64_t{1} << 32;

// The scans accepted for a picture of width × height.
int JpegScanLimit(uint32_t width, uint32_t height);

// Installs the limit as the decompressor's progress monitor (its record from
// the permanent pool). Call after the decompressor is created.
void JpegLimitScans(jpeg_decompress_struct* decompressor);

}  // namespace wt

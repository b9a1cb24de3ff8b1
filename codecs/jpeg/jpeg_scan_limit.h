// A bound on the scans of one picture. A progressive file may carry any
// number of scans, and the library decodes every one of them before the
// first row comes out: a small file could keep it busy without end. Past the
// limit the decode ends as on a library error.
#pragma once

struct jpeg_decompress_struct;

namespace wt {

// Far more scans than any encoder writes for one picture.
inline constexpr int kJpegMaxScans = 500;

// Installs the limit as the decompressor's progress monitor (its record from
// the permanent pool). Call after the decompressor is created.
void JpegLimitScans(jpeg_decompress_struct* decompressor);

}  // namespace wt

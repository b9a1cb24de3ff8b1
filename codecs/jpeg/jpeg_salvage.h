// What a JPEG whose data end early costs.
//
// The library decodes a cut file to its last row, filling in what is
// missing: once a scan's Huffman-coded data have run into the end-of-image
// marker, every further block of it is all zero coefficients, whatever its
// size. A picture whose first scan ended so early has rows that no data
// reach, and those rows are all the same: they are copied here instead of
// decoded. And a file too short to hold its picture at all is refused
// before the library makes any buffer for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

namespace wt {

// True when `length` bytes can hold the picture whose header the library
// has read: a Huffman-coded scan spends at least one bit on every block of
// the components it starts (the code of its first DC difference), so a
// shorter file has lost most of its picture, or lies about its size.
// Arithmetic coding can spend less than a bit on a block: any length will
// do there. Pictures of up to kJpegFreePixels are salvaged whatever their
// length, as they always were: the rows no data reach are copied, so a cut
// one costs little; only larger ones, whose salvage would cost far more
// than their bytes, are held to the rule.
[[nodiscard]] bool JpegLengthCanHoldPicture(const jpeg_decompress_struct& decompressor,
                                            uint64_t length);
inline constexpr uint64_t kJpegFreePixels = uint64_t{1} << 24;
// Why such a file is refused, for the user.
inline constexpr char kJpegTooShortForPicture[] = "the file is too short to hold its picture";

// Watches, through the progress monitor (wrapping the one installed, which
// is still called), for the moment the first scan's data run into the
// end-of-image marker. Call once per decompressor, after JpegLimitScans.
void JpegWatchForDataEnd(jpeg_decompress_struct* decompressor);

// After row `row` (of `height`, top first, width × pixel_bytes bytes at
// buffer + row × stride) has been written: when every row below it is, as
// the library would make it, the same as this one, copies this row into each
// of them and yields true; the library's remaining rows are then never read.
// False otherwise, the library to go on.
[[nodiscard]] bool JpegFillRowsWithoutData(const jpeg_decompress_struct& decompressor,
                                           uint8_t* buffer, size_t stride, uint32_t row,
                                           uint32_t width, uint32_t height, int pixel_bytes);

}  // namespace wt

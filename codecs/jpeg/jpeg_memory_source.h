// The data source through which the decoder hands a block of memory to
// libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

namespace wt {

// Has the decompressor read the `size` bytes at `data`, which must stay
// valid until the decompressor is destroyed. The first request for data gets
// the whole block. Every later one gets the library's premature-end warning
// and an end-of-image marker, so a file cut short still decodes to its last
// row with the library's filling; the source never suspends. Its record
// comes from the decompressor's permanent pool on the first attach; a later
// attach to the same decompressor reuses it.
void JpegMemorySource(jpeg_decompress_struct* decompressor,
                      const uint8_t* data, size_t size);

}  // namespace wt

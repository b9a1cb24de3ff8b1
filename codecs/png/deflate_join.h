// Joining raw deflate streams compressed apart into one.
//
// A compressor that only takes whole buffers ends each of its outputs with a
// final block, padded to a byte. Such an output goes in front of another
// once its final block is made non-final and an empty stored block follows
// it at the bit where it ends (the stored block's padding brings the next
// one to a byte boundary): an inflater then reads both as one stream.
//
// zlib's inflater finds the blocks; it stays behind this header.
#pragma once

#include <cstdint>
#include <vector>

namespace wt {

// Rewrites a complete raw deflate stream (one that ends with a final block)
// so that another raw deflate stream may follow it: the final block's BFINAL
// bit cleared and, unless it ends on a byte boundary, an empty non-final
// stored block appended where it ends. What it inflates to is unchanged.
// False, leaving the stream as it was, when it does not inflate as one
// complete raw deflate stream, has bytes after its end, or memory runs out.
// Costs one inflate of the data.
[[nodiscard]] bool MakeDeflateJoinable(std::vector<uint8_t>* stream);

}  // namespace wt

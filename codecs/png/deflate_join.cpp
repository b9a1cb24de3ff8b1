#include "codecs/png/deflate_join.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <new>

namespace wt {
namespace {

// Owns a raw inflate stream.
class RawInflater {
 public:
  RawInflater() { ready_ = inflateInit2(&stream_, -15) == Z_OK; }
  ~RawInflater() {
    if (ready_) inflateEnd(&stream_);
  }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  bool ready() const { return ready_; }
  z_stream* stream() { return &stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// Where a block header's first bit (BFINAL) is.
struct BitPosition {
  size_t byte = 0;
  unsigned bit = 0;  // 0 is the least significant
};

}  // namespace

bool MakeDeflateJoinable(std::vector<uint8_t>* stream) {
  if (stream->empty() || stream->size() > UINT32_MAX) return false;
  RawInflater inflater;
  if (!inflater.ready()) return false;
  z_stream& z = *inflater.stream();
  z.next_in = stream->data();
  z.avail_in = static_cast<uInt>(stream->size());
  // The inflated data is not wanted: the window keeps what matches need.
  std::array<uint8_t, 32768> junk;
  BitPosition header;  // the header of the block being inflated
  size_t end_byte = 0;  // bytes holding the stream, the last maybe in part
  unsigned unused_bits = 0;  // of the last of them
  for (;;) {
    z.next_out = junk.data();
    z.avail_out = static_cast<uInt>(junk.size());
    const int status = inflate(&z, Z_BLOCK);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
    const size_t used = stream->size() - z.avail_in;
    // Z_BLOCK stops at every block boundary: bit 128 of data_type, with the
    // bits of the last byte taken that are still unused in the low three and
    // bit 64 set when the block that ended was the final one.
    if ((z.data_type & 128) != 0) {
      unused_bits = static_cast<unsigned>(z.data_type) & 7;
      if ((z.data_type & 64) != 0) {
        end_byte = used;
        break;
      }
      // The next header begins where this block ended.
      header = unused_bits == 0 ? BitPosition{used, 0} : BitPosition{used - 1, 8 - unused_bits};
    }
    if (status == Z_STREAM_END) return false;  // cannot end without a boundary
    if (status == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) return false;
  }
  if (end_byte != stream->size()) return false;
  const size_t size = stream->size();
  const uint8_t last_byte = stream->back();
  try {
    // An empty stored block: 3 header bits (not final, type 0), padding to
    // the byte, then LEN 0 and NLEN 0xFFFF.
    if (unused_bits != 0) {
      const unsigned used_bits = 8 - unused_bits;
      stream->back() = static_cast<uint8_t>(stream->back() & ((1u << used_bits) - 1));
      // Fewer than 3 bits left: the header runs into one more byte.
      if (unused_bits < 3) stream->push_back(0);
      stream->insert(stream->end(), {0x00, 0x00, 0xFF, 0xFF});
    }
  } catch (const std::bad_alloc&) {
    stream->resize(size);
    stream->back() = last_byte;
    return false;
  }
  (*stream)[header.byte] = static_cast<uint8_t>((*stream)[header.byte] & ~(1u << header.bit));
  return true;
}

}  // namespace wt

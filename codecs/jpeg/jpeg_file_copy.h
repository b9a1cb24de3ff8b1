// A JPEG file's bytes in memory, for the decoder's memory source: the
// source's own memory when it has the file there, else a copy read in one
// pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_source.h"
#include "core/status.h"

namespace wt {

// The whole file, from its start: the first two bytes, and only when they
// are the start-of-image marker, the rest in a single read (into `storage`
// unless the source is memory). `bytes` stays valid as long as the source
// and `storage` do. Refused, with `bytes` empty: another signature
// (kUnknownFormat), memory that cannot be had (kTooLarge), a file that
// delivers fewer bytes than its length (it shrank while being read).
Status ReadJpegFile(const ByteSource& source, std::vector<uint8_t>& storage,
                    std::span<const uint8_t>* bytes);

}  // namespace wt

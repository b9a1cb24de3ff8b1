// A JPEG file read into memory in one pass, for the decoder's memory source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace wt {

struct FreeDeleter {
  void operator()(void* bytes) const { std::free(bytes); }
};

struct JpegFileCopy {
  std::unique_ptr<uint8_t[], FreeDeleter> bytes;
  size_t size = 0;
};

// True when the data start with the start-of-image marker 0xFF 0xD8.
bool HasJpegSignature(const uint8_t* data, size_t size);

// Reads the whole stream, from its start, into `copy` with one allocation:
// the first two bytes, and only when they are the start-of-image marker, the
// rest in a single read. False, with `copy` empty, for another signature, a
// stream that cannot be measured, memory that cannot be had, or a file that
// delivers fewer bytes than its length (it shrank while being read).
[[nodiscard]] bool ReadJpegFile(std::FILE* file, JpegFileCopy* copy);

}  // namespace wt

// A read-only stream over a fuzz input, closed by its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "image/file_ptr.h"
#include "image/image_loading.h"

namespace wt::fuzz {

using StreamPtr = FilePtr;

// Null for an empty input (fmemopen wants at least one byte).
inline StreamPtr OpenBytes(const uint8_t* data, size_t size) {
  if (size == 0) return nullptr;
  // Opened for reading only: fmemopen never writes through the pointer.
  return StreamPtr(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
}

// The bytes as a picture embedded in another file: the registered decoders'
// probe, the store's bitmap and the decode, then every pixel read.
inline void DecodeAsEmbeddedPicture(const uint8_t* data, size_t size) {
  const StreamPtr stream = OpenBytes(data, size);
  if (!stream) return;
  if (auto bitmap = DecodeEmbeddedPicture(stream.get())) Keep(TouchPixels(*bitmap));
}

}  // namespace wt::fuzz

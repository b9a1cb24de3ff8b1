/*
 * Gathers an encoder's bytes in a growing vector, and reports a failed allocation as a false
 * return rather than an exception.
 */
#include "core/byte_sink.h"

#include <new>

namespace wt {

bool MemorySink::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  try {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace wt

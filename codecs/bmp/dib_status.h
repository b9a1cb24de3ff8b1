// Causes of the DIB code, which BMP files and the bitmap entries of icon
// files share: they name no format, and each reader puts its own before
// those it passes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace wt {

// "FORMAT: cause" for a damaged or unsupported file; any other status as
// it is (a size beyond the limits says so in the same words everywhere).
inline Status InFormat(std::string_view format, const Status& status) {
  if (status.code() != StatusCode::kDamaged && status.code() != StatusCode::kUnsupported) {
    return status;
  }
  return {status.code(), std::string(format) + ": " + status.cause()};
}

// A picture refused before its pixels exist.
inline Status BeyondMemoryLimit(uint64_t width, uint64_t height) {
  return {StatusCode::kTooLarge,
          std::to_string(width) + " × " + std::to_string(height) + " is beyond the memory limit"};
}

// Pixel memory the limits allowed but the system would not give.
inline Status OutOfMemory(uint64_t width, uint64_t height) {
  return {StatusCode::kTooLarge, "no memory for " + std::to_string(width) + " × " +
                                     std::to_string(height) + " pixels"};
}

}  // namespace wt

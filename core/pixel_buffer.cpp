#include "core/pixel_buffer.h"

#include <cstdlib>

namespace wt {
namespace {

// Under AddressSanitizer every buffer comes from its allocator instead, so
// that a read or write past the end of a large picture is caught too, and
// the sanitizer's allocation limits apply to pixels as well.
#if defined(__SANITIZE_ADDRESS__)  // gcc
#define WT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer)
#define WT_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef WT_ADDRESS_SANITIZER
constexpr size_t kPagesThreshold = SIZE_MAX;
#else
constexpr size_t kPagesThreshold = size_t{1} << 20;
#endif

}  // namespace

void PixelDeleter::operator()(uint8_t* pixels) const {
  if (pixels == nullptr) return;
  if (release_ != nullptr) {
    release_(pixels, bytes_);
  } else {
    std::free(pixels);
  }
}

PixelBuffer AllocatePixels(size_t bytes, const PixelPages& pages) {
  if (bytes == 0) bytes = 1;
  if (bytes < kPagesThreshold || pages.allocate == nullptr || pages.release == nullptr) {
    return PixelBuffer(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  }
  void* memory = pages.allocate(bytes);
  if (memory == nullptr) return PixelBuffer();
  return PixelBuffer(static_cast<uint8_t*>(memory), PixelDeleter(pages, bytes));
}

}  // namespace wt

// Pixel memory with one owner.
//
// Large pictures are best served by the system's own pages: zero pages with
// no memset, huge pages where the system has them, so that touching a fresh
// picture does not fault on every 4 KiB and column-wise scans do not miss the
// TLB on every row. Those pages are the platform's business: the program
// names where they come from (PixelPages, carried by the Limits of each
// call) and core falls back to calloc without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wt {

struct PixelPages {
  // Zero-filled memory of that size, or null; released with the same size.
  void* (*allocate)(size_t bytes) = nullptr;
  void (*release)(void* pages, size_t bytes) = nullptr;
};

class PixelDeleter {
 public:
  PixelDeleter() = default;
  PixelDeleter(const PixelPages& pages, size_t bytes) : release_(pages.release), bytes_(bytes) {}
  void operator()(uint8_t* pixels) const;

 private:
  void (*release_)(void*, size_t) = nullptr;  // null: the block came from calloc
  size_t bytes_ = 0;
};

using PixelBuffer = std::unique_ptr<uint8_t[], PixelDeleter>;

// A zero-filled buffer of the given size, or null when it cannot be had:
// from the pages given for large buffers, else from calloc.
PixelBuffer AllocatePixels(size_t bytes, const PixelPages& pages);

}  // namespace wt

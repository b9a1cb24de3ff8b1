// A rectangle of pixels: its top-left corner and its size.
#pragma once

#include <cstdint>

namespace wt {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const Rect&) const = default;
};

}  // namespace wt

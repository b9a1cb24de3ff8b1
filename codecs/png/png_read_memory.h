// The memory limit as it applies to reading a PNG.
#pragma once

#include <cstdint>

#include "core/limits.h"

namespace wt {

// True when a width × height PNG (with alpha or not) fits the limits
// with libpng's own rows beside the picture's: libpng holds two rows of up
// to 8 bytes a pixel (16-bit RGBA), which for a picture one pixel high is
// more than the picture itself.
[[nodiscard]] bool PngReadFitsMemory(uint32_t width, uint32_t height, bool alpha,
                                     const Limits& limits);

}  // namespace wt

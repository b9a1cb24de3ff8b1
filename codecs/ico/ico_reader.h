// Reads an ICO file: the largest entry (most colours on a tie), with a BMP
// payload (colour rows plus AND mask) or a PNG payload (through the
// registered decoders), as an Icon.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/bitmap.h"

namespace wt {

// Null when the file cannot be read or is not an icon this reader accepts.
std::unique_ptr<Icon> LoadIconFile(const char* path);
std::unique_ptr<Icon> DecodeIco(std::span<const uint8_t> bytes);

}  // namespace wt

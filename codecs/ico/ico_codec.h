// Icon files: the largest image (most colours on a tie), with a BMP payload
// (colour rows and AND mask) or a PNG one.
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/status.h"

namespace wt {

// True when the bytes start as an icon file's directory does.
bool HasIcoSignature(std::span<const uint8_t> head);

// The icon as it shows over black (through its AND mask, or blended by its
// alpha), as blue, green, red rows. The picture is kept whole: an icon has
// no margin to trim. It carries no metadata.
Result<Picture> DecodeIco(const ByteSource& source, const Limits& limits);

}  // namespace wt

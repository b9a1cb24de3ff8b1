/*
 * Both icon entry points return null, so LoadImageFile moves on to the decoders.
 */
#include "image/ico_reader.h"

namespace wt {

std::unique_ptr<Icon> LoadIconFile(const char*) { return nullptr; }
std::unique_ptr<Icon> DecodeIco(std::span<const uint8_t>) { return nullptr; }

}  // namespace wt

// Saving the image of a slot: read out as 24-bit bottom-up rows, then
// written by the BMP writer (FormatId 0) or the registered encoder of the
// format, with what the slot's picture carries (its metadata) for the
// writer to put where its format holds it. The image must not be selected
// into a drawing context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_encoder.h"
#include "image/object_table.h"

namespace wt {

// 1 (BMP) or the encoder's result when the file was written; 0 for a vacant
// slot, an icon, no path, no memory, no encoder for the format or a failed
// write. Nothing is written when there is no encoder for the format.
int SaveImageFile(ObjectNumber slot, const char* path, FormatId format,
                  uint32_t flags = 7);

}  // namespace wt

// What a PNG carries beside its pixels, in and out of libpng's info
// structure: pHYs, iCCP, sRGB, gAMA, cHRM, and the orientation in eXIf.
#pragma once

#include <cstdint>
#include <span>

#include "core/picture_metadata.h"

struct png_struct_def;
struct png_info_def;

namespace wt {

// Reads what png_read_info found before the first IDAT, as libpng validated
// it (a chunk libpng rejected is not there). Calls nothing that can jump.
PictureMetadata ReadPngMetadata(const png_struct_def* png, png_info_def* info);

// Puts into the info structure, before png_write_info, what PNG holds of the
// metadata: pHYs; iCCP, or else sRGB (never both); gAMA and cHRM where no
// sRGB is in play (libpng derives them from sRGB); eXIf with the orientation
// alone (`exif`, made by OrientationExif before the recovery point, since
// nothing with a destructor may be made while libpng can jump). A value
// libpng refuses is dropped with a warning, never an error: the picture is
// written without it. Call inside the writer's recovery point.
void SetPngMetadata(png_struct_def* png, png_info_def* info,
                    const PictureMetadata& metadata, std::span<const uint8_t> exif);

}  // namespace wt

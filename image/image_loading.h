// Loading a picture file into a slot of the image table.
//
// A file starting with "BM" goes to the BMP reader only; any other file is
// offered to the icon reader, then to the registered decoders in order. The
// slot's former image is released first, whatever follows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "image/bitmap.h"
#include "image/object_table.h"
#include "image/picture_metadata.h"

namespace wt {

// The image's handle as a number (for AnySlot the new record's number), or
// 0 on failure, with the slot vacant. Flags: DisplayBitmapFlag makes a
// display-compatible bitmap; the low byte is kept in the record. The record
// also keeps what the picture carries (resolution, RGB profile, PNG colour
// chunks, orientation) as its reader found it; an icon carries nothing.
ObjectNumber LoadImageFile(ObjectNumber slot, const char* path,
                           uint32_t flags = 0);

// Probes the registered decoders on the file at `path`; the accepting one
// becomes the current decoder and the file stays open as the decoder file.
// Yields the probe's result, or 0 when none accepted (the file is closed).
int ProbeDecoders(const char* path);

// Asks the current decoder for its size, makes a top-down bitmap of 24 bits
// (result 1) or 32 bits (result 2), display-compatible with
// DisplayBitmapFlag, and has the decoder fill it. Closes the decoder file.
// Null when the size is refused, memory is short or the decode fails.
// After a bitmap, `metadata` (when given) gets what the picture carries.
std::unique_ptr<Bitmap> BuildDecodedBitmap(int result, uint32_t flags,
                                           PictureMetadata* metadata = nullptr);

// Probes the registered decoders on an open stream (a picture embedded in
// another file) and decodes it into a top-down device-independent bitmap.
// The stream stays open; null when no decoder accepts it or the decode fails.
std::unique_ptr<Bitmap> DecodeEmbeddedPicture(std::FILE* stream);

}  // namespace wt

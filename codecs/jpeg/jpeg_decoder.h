// The JPEG decoder's operations, as its ImageDecoder record holds them
// (RegisterJpegDecoder in jpeg_codec.h puts the record on the store's list).
//
// One picture at a time, in one module-level state: JpegProbe accepts a file
// and starts libjpeg on it (so that a file the library refuses is turned down
// before any pixel memory exists); JpegWidth and JpegHeight give its size;
// JpegDecode writes its rows and lets everything go. A probe not followed by
// a decode is released by the next probe, or at process exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/image_decoder.h"

namespace wt {

// 1 when the file (read from its start, whole, into a copy the decoder owns)
// or, with file null, the memory block (which must outlive the decode) is a
// JPEG whose decompression the library has started, and whose picture passes
// PictureFitsMemory at 24 bits; 0 otherwise, with nothing held. Refused too:
// component counts other than 1, 3 and 4, sample precisions other than 8,
// and progressive files of more scans than JpegScanLimit allows for their size.
// `path` is ignored.
int JpegProbe(std::FILE* file, const MemoryBlock* memory, const char* path);

// Writes every row, top row first, row r at buffer + r × stride, width × 3
// bytes of blue, green, red each (the rest of the stride is not touched).
// Greyscale comes out as three equal channels; CMYK and YCCK are converted to
// RGB. Warnings (damaged or missing data) do not stop it. Yields 1 when the
// library finished the picture, 0 on a library error (the rows decoded until
// then are written) or when no probe accepted a picture. `reserved` is
// ignored. Releases everything the probe held.
int JpegDecode(uint8_t* buffer, size_t stride, int reserved);

// Moves what the last accepted picture carries (resolution, RGB profile,
// orientation) into `metadata`, leaving nothing behind.
void JpegTakeMetadata(PictureMetadata* metadata);

// The size of the last accepted picture; 0 before any.
uint32_t JpegWidth();
uint32_t JpegHeight();

}  // namespace wt

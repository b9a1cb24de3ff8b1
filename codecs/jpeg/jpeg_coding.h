// A JPEG's coding parameters (colour space, sampling factors, quantization
// tables) read from a file's header and set on an encoder, so a JPEG written
// from a JPEG keeps the source's quality and sampling.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "core/source_coding.h"

namespace wt {

// What the decompressor's header told; call after jpeg_read_header. Calls
// nothing that can jump. Tables a component names but the header did not
// define (a progressive file may define them later) are left out.
JpegCoding ReadJpegCoding(const jpeg_decompress_struct& decompressor);

// How an encoder writes a picture that came from a JPEG.
enum class JpegCodingUse {
  kNone,   // the quality setting, 4:2:0 colour
  kGrey,    // one component with the source's table
  kColour,  // YCbCr with the source's tables and sampling
  kRgb      // R, G and B coded as they are (Adobe transform 0), with the
            // source's tables and sampling
};

// Whether the coding maps onto a file as it is: a grey, YCbCr or RGB source
// whose components, sampling factors and tables are all there and in range.
// CMYK, YCCK and anything unusual give kNone.
JpegCodingUse UsableJpegCoding(const JpegCoding& coding);

// Sets the source's tables and sampling on a compressor already given its
// colour space (grey, YCbCr or RGB) by jpeg_set_defaults/jpeg_set_colorspace;
// call before jpeg_start_compress. Only for a coding UsableJpegCoding took.
// May jump (it calls the library).
void ApplyJpegCoding(jpeg_compress_struct* compressor, const JpegCoding& coding);

}  // namespace wt

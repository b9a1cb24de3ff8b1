#include "codecs/jpeg/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/exif/exif_writer.h"
#include "codecs/jpeg/jpeg_errors.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "codecs/jpeg/jpeg_row_writer.h"
#include "image/image_encoder.h"
#include "platform/output_file.h"

namespace wt {
namespace {

#ifdef JCS_EXTENSIONS
// The library takes the EncodeBuffer's blue, green, red rows as they are.
constexpr J_COLOR_SPACE kRowColourSpace = JCS_EXT_BGR;
#else
// Rows go through JpegCopyRow: swapping the outer channels turns blue,
// green, red into red, green, blue as well.
constexpr J_COLOR_SPACE kRowColourSpace = JCS_RGB;
#endif

using JpegRowScratch = std::unique_ptr<uint8_t[]>;

// One encode's library objects; the caller owns them, so that nothing in
// Compress needs to survive its long jump.
struct JpegWriteState {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr error_manager{};
  std::jmp_buf recovery{};  // where a library error lands
};

// What the picture carries, ready before the recovery point: nothing with a
// destructor is made while the library can jump.
struct JpegCarried {
  const PictureMetadata& metadata;
  std::vector<uint8_t> exif_segment;  // empty for no orientation
};

// The only recovery point of the encode. False after a library error, whose
// message the error exit has written.
bool Compress(JpegWriteState& state, std::FILE* stream, const uint8_t* buffer, int32_t width,
              int32_t height, size_t stride, uint32_t flags, uint8_t* scratch,
              const JpegCarried& carried) {
  jpeg_compress_struct& compressor = state.compressor;
  if (setjmp(state.recovery) != 0) return false;
  jpeg_create_compress(&compressor);
  jpeg_stdio_dest(&compressor, stream);
  // A negative side becomes a huge one, which the library refuses.
  compressor.image_width = static_cast<JDIMENSION>(width);
  compressor.image_height = static_cast<JDIMENSION>(height);
  compressor.input_components = 3;
  compressor.in_color_space = kRowColourSpace;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, JpegQualityOf(flags), FALSE);
  SetJpegDensity(&compressor, carried.metadata.resolution);
  jpeg_start_compress(&compressor, TRUE);
  WriteJpegMetadata(&compressor, carried.metadata, carried.exif_segment);
  // Started, so both sides are within 1..65500. The first scanline is the
  // picture's top row, the last one in memory.
  for (JDIMENSION line = 0; line < compressor.image_height; ++line) {
    const uint8_t* row = buffer + size_t{compressor.image_height - 1 - line} * stride;
#ifdef JCS_EXTENSIONS
    (void)scratch;
    // The library only reads its input rows.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
#else
    JpegCopyRow(row, scratch, compressor.image_width);
    JSAMPROW rows[1] = {scratch};
#endif
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  return true;
}

}  // namespace

int JpegQualityOf(uint32_t flags) {
  return std::clamp(static_cast<int32_t>(flags), 0, 10) * 10;
}

int JpegEncode(const char* path, const uint8_t* buffer, int32_t width,
               int32_t height, size_t stride, uint32_t flags,
               const PictureMetadata* metadata) {
  OutputFile output;
  if (path == nullptr || buffer == nullptr || !output.Open(path)) return 0;
  static const PictureMetadata kNothing;
  const PictureMetadata& kept = metadata != nullptr ? *metadata : kNothing;
  const JpegCarried carried{kept, OrientationExifSegment(kept.orientation)};
  JpegRowScratch scratch;
#ifndef JCS_EXTENSIONS
  const size_t row_bytes = width > 0 ? size_t(width) * 3 : 0;
  scratch.reset(new (std::nothrow) uint8_t[row_bytes + 1]);
  if (!scratch) return 0;
#endif
  JpegWriteState state;
  state.compressor.err = JpegEncoderErrors(&state.error_manager);
  state.compressor.client_data = &state.recovery;
  const bool compressed = Compress(state, output.Stream(), buffer, width, height, stride,
                                   flags, scratch.get(), carried);
  // Also after an error: the library is done with the object, which the
  // zero start makes safe to destroy even if it was never created.
  jpeg_destroy_compress(&state.compressor);
  return compressed && output.Commit() ? 1 : 0;
}

int RegisterJpegEncoder() {
  static const ImageEncoder encoder{kJpegFormat, JpegEncode};
  static int registered = 0;
  if (registered == 0) {
    RegisterEncoder(&encoder);
    registered = 1;
  }
  return registered;
}

}  // namespace wt

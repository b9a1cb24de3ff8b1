#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "codecs/exif/exif_writer.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_errors.h"
#include "codecs/jpeg/jpeg_metadata.h"

namespace wt {
namespace {

#ifdef JCS_EXTENSIONS
// The library takes blue, green, red rows as they are.
constexpr J_COLOR_SPACE kRowColourSpace = JCS_EXT_BGR;
constexpr bool kTakesBgrRows = true;
#else
constexpr J_COLOR_SPACE kRowColourSpace = JCS_RGB;
constexpr bool kTakesBgrRows = false;
#endif
// Where blue goes in a row of the library's order.
constexpr int kBlueAt = kTakesBgrRows ? 0 : 2;

// One encode's library objects and what the picture carries, all made
// before the recovery point: nothing with a destructor is made while the
// library can jump.
struct JpegEncodeContext {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr error_manager{};
  JpegErrorReport report;  // client_data: where JpegErrorExit lands
  std::vector<uint8_t> exif_segment;  // empty for no orientation
  // One row in the library's sample order, for rows it cannot take as they
  // are; null when every row can be.
  std::unique_ptr<uint8_t[]> scratch;

  JpegEncodeContext() = default;
  JpegEncodeContext(const JpegEncodeContext&) = delete;
  JpegEncodeContext& operator=(const JpegEncodeContext&) = delete;
  // Also after an error: the library is done with the object, which the
  // zero start makes safe to destroy even if it was never created.
  ~JpegEncodeContext() { jpeg_destroy_compress(&compressor); }
};

bool RowsTakenAsTheyAre(const BitmapView& view) {
  return kTakesBgrRows && view.format == PixelFormat::kBgr24;
}

// Picture row y as the library takes it: the view's own row when its
// samples are what the library reads, else its blue, green and red moved
// into the scratch row in the library's order (a fourth byte dropped).
JSAMPROW Scanline(const BitmapView& view, int32_t y, uint8_t* scratch) {
  const uint8_t* row = view.Row(y);
  // The library only reads its input rows.
  if (scratch == nullptr) return const_cast<JSAMPLE*>(row);
  const auto step = static_cast<size_t>(view.bytes_per_pixel());
  for (size_t x = 0; x < static_cast<size_t>(view.width); ++x, row += step) {
    scratch[3 * x + kBlueAt] = row[0];
    scratch[3 * x + 1] = row[1];
    scratch[3 * x + 2 - kBlueAt] = row[2];
  }
  return scratch;
}

// The only recovery point of the encode. False after a library error, whose
// message the report holds.
bool Compress(JpegEncodeContext& context, std::FILE* stream, const BitmapView& view,
              const PictureMetadata& metadata, int quality) {
  jpeg_compress_struct& compressor = context.compressor;
  compressor.err = JpegEncoderErrors(&context.error_manager);
  compressor.client_data = &context.report;
  if (setjmp(context.report.recovery) != 0) return false;
  jpeg_create_compress(&compressor);
  jpeg_stdio_dest(&compressor, stream);
  // A negative side becomes a huge one, which the library refuses.
  compressor.image_width = static_cast<JDIMENSION>(view.width);
  compressor.image_height = static_cast<JDIMENSION>(view.height);
  compressor.input_components = 3;
  compressor.in_color_space = kRowColourSpace;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, FALSE);
  SetJpegDensity(&compressor, metadata.resolution);
  jpeg_start_compress(&compressor, TRUE);
  WriteJpegMetadata(&compressor, metadata, context.exif_segment);
  // Started, so both sides are within 1..65500.
  for (JDIMENSION line = 0; line < compressor.image_height; ++line) {
    JSAMPROW rows[1] = {Scanline(view, static_cast<int32_t>(line), context.scratch.get())};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  return true;
}

}  // namespace

Status EncodeJpeg(const BitmapView& view, const PictureMetadata& metadata, OutputFile& file,
                  int quality) {
  if (file.Stream() == nullptr) {
    return Status(StatusCode::kWriteFailed, "JPEG: the output is not open");
  }
  JpegEncodeContext context;
  context.exif_segment = OrientationExifSegment(metadata.orientation);
  if (!RowsTakenAsTheyAre(view) && view.width > 0) {
    context.scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(view.width) * 3]);
    if (!context.scratch) return Status(StatusCode::kTooLarge, "JPEG: no memory for a row");
  }
  if (!Compress(context, file.Stream(), view, metadata, quality)) {
    return JpegErrorStatus(context.report, StatusCode::kWriteFailed);
  }
  return Status::Ok();
}

}  // namespace wt

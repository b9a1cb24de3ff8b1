// The PNG encoder: 8-bit RGB, rows unfiltered, zlib level 9, chunks IHDR,
// IDAT and IEND only. The rows go to libpng straight from the store's
// bottom-up buffer; the bytes go through an OutputFile, so a failed encode
// leaves no file behind and keeps an existing one.
#include <png.h>

#include <csetjmp>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_handles.h"
#include "image/image_encoder.h"
#include "image/output_file.h"

namespace wt {
namespace {

bool g_encoder_registered = false;

void WriteToOutput(png_structp png, png_bytep data, size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!file->Write(data, size)) png_error(png, "write failed");
}

// OutputFile::Commit flushes and syncs once everything is written.
void FlushLater(png_structp) {}

// The picture's top row is the last one in memory.
void WriteRowsTopFirst(png_structp png, const uint8_t* buffer, size_t stride,
                       uint32_t height) {
  const uint8_t* row = buffer + stride * height;
  for (uint32_t y = 0; y < height; ++y) {
    row -= stride;
    png_write_row(png, row);
  }
}

// Writes the whole datastream. False after a libpng error (a failed write
// included).
bool WriteImage(png_structp png, png_infop info, OutputFile* file,
                const uint8_t* buffer, uint32_t width, uint32_t height,
                size_t stride) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, file, WriteToOutput, FlushLater);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_bgr(png);
  png_write_info(png, info);
  WriteRowsTopFirst(png, buffer, stride, height);
  png_write_end(png, info);
  return true;
}

int PngEncode(const char* path, const uint8_t* buffer, int32_t width,
              int32_t height, size_t stride, uint32_t /*flags*/) {
  if (path == nullptr || buffer == nullptr || width <= 0 || height <= 0 ||
      stride < static_cast<size_t>(width) * 3) {
    return 0;
  }
  OutputFile file;
  if (!file.Open(path)) return 0;
  PngHandlesPtr writer = CreatePngWriter();
  if (!writer) return 0;
  if (!WriteImage(writer->png, writer->info, &file, buffer,
                  static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                  stride)) {
    return 0;
  }
  writer.reset();
  return file.Commit() ? 1 : 0;
}

constexpr ImageEncoder PngEncoder{kPngFormat, PngEncode};

}  // namespace

const ImageEncoder& PngEncoderRecord() { return PngEncoder; }

void RegisterPngEncoder() {
  if (g_encoder_registered) return;
  g_encoder_registered = RegisterEncoder(&PngEncoder);
}

}  // namespace wt

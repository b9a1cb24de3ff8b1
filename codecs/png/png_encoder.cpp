// The PNG encoder: 8-bit RGB, rows unfiltered, one zlib stream at level 9.
// libpng writes the signature, IHDR and the chunks of what the picture
// carries (pHYs, iCCP or sRGB, gAMA, cHRM, eXIf; none for a picture that
// carries nothing), all before the image data; the zlib stream comes from ParallelDeflate, which
// compresses it on every core, and goes out as IDAT chunks, then IEND, both
// through png_write_chunk (libpng's own row writing cannot take a stream
// compressed elsewhere). The bytes go into the caller's OutputFile, which
// the caller commits only after a successful encode.
#include <png.h>

#include <csetjmp>
#include <span>
#include <vector>

#include "codecs/exif/exif_writer.h"
#include "codecs/png/filtered_rows.h"
#include "codecs/png/parallel_deflate.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/png_errors.h"
#include "codecs/png/png_handles.h"
#include "codecs/png/png_metadata.h"
#include "platform/output_file.h"

namespace wt {
namespace {

void WriteToOutput(png_structp png, png_bytep data, size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  if (!file->Write(data, size)) png_error(png, "write failed");
}

// OutputFile::Commit flushes and syncs once everything is written.
void FlushLater(png_structp) {}

// Large IDAT chunks: each costs 12 bytes of length, type and CRC.
constexpr size_t kIdatBytes = size_t{256} << 10;

// The zlib stream as IDAT chunks, one a piece, then IEND. False when the
// stream failed; a libpng error jumps to the caller's recovery point.
bool WriteImageData(png_structp png, ParallelDeflate* stream,
                    std::vector<uint8_t>* piece) {
  DeflateStep step;
  while ((step = stream->Next(piece)) == DeflateStep::kPiece) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), piece->data(),
                    piece->size());
  }
  if (step == DeflateStep::kFailed) return false;
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

// Writes the whole datastream. False after a libpng error (a failed write
// included) or a failed compression. The stream and the piece buffer belong
// to the caller: nothing with a destructor is made after the setjmp. So
// does the EXIF block (from OrientationExif) of what the picture carries.
bool WriteImage(png_structp png, png_infop info, OutputFile* file,
                uint32_t width, uint32_t height, ParallelDeflate* stream,
                std::vector<uint8_t>* piece, const PictureMetadata& metadata,
                std::span<const uint8_t> exif) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, file, WriteToOutput, FlushLater);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  SetPngMetadata(png, info, metadata, exif);
  png_write_info(png, info);
  return WriteImageData(png, stream, piece);
}

}  // namespace

Status EncodePng(const BitmapView& view, const PictureMetadata& metadata, OutputFile& file) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0 ||
      view.stride < static_cast<size_t>(view.width) * static_cast<size_t>(view.bytes_per_pixel())) {
    return Status(StatusCode::kWriteFailed, "PNG: no pixels to write");
  }
  const std::vector<uint8_t> exif = OrientationExif(metadata.orientation);
  PngHandlesPtr writer = CreatePngWriter();
  if (!writer) return Status(StatusCode::kWriteFailed, "PNG: out of memory");
  PngErrorText error;
  KeepPngErrors(writer->png, &error);
  const FilteredRows rows(view);
  // Compression starts here, while libpng writes the header. Each piece is
  // one IDAT chunk.
  ParallelDeflate stream(
      rows.Size(),
      [&rows](size_t offset, size_t size, uint8_t* out) { rows.Read(offset, size, out); },
      kIdatBytes);
  std::vector<uint8_t> piece;
  if (!WriteImage(writer->png, writer->info, &file, static_cast<uint32_t>(view.width),
                  static_cast<uint32_t>(view.height), &stream, &piece, metadata, exif)) {
    return Status(StatusCode::kWriteFailed,
                  error.empty() ? "PNG: the compression failed" : PngCause(error));
  }
  return Status::Ok();
}

}  // namespace wt

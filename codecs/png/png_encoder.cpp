// The PNG encoder: the layout png_layout.h chooses, rows unfiltered, one
// zlib stream at level 9. libpng writes the signature, IHDR, PLTE and tRNS
// where the layout has them, and the chunks of what the picture carries
// (pHYs, iCCP or sRGB, gAMA, cHRM, eXIf; none for a picture that carries
// nothing), all before the image data; the zlib stream comes from ParallelDeflate, which
// compresses it on every core, and goes out as IDAT chunks, then IEND, both
// through png_write_chunk (libpng's own row writing cannot take a stream
// compressed elsewhere). The bytes go into the caller's OutputFile, which
// the caller commits only after a successful encode, or into memory.
#include <png.h>

#include <csetjmp>
#include <new>
#include <span>
#include <vector>

#include "codecs/exif/exif_writer.h"
#include "codecs/png/filtered_rows.h"
#include "codecs/png/parallel_deflate.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/png_errors.h"
#include "codecs/png/png_handles.h"
#include "codecs/png/png_layout.h"
#include "codecs/png/png_metadata.h"
#include "core/byte_sink.h"

namespace wt {
namespace {

void WriteToSink(png_structp png, png_bytep data, size_t size) {
  // The sinks throw nothing, so nothing crosses libpng's frames.
  if (!static_cast<ByteSink*>(png_get_io_ptr(png))->Write(data, size)) {
    png_error(png, "write failed");
  }
}

// PLTE, tRNS and the key as libpng takes them, made before the recovery
// point.
struct LayoutChunks {
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;  // tRNS of a palette, to its last entry below 255
  png_color_16 key{};
  bool has_key = false;
};

LayoutChunks MakeLayoutChunks(const PngLayout& layout) {
  LayoutChunks chunks;
  for (const uint32_t entry : layout.palette) {
    chunks.palette.push_back({static_cast<png_byte>(entry), static_cast<png_byte>(entry >> 8),
                              static_cast<png_byte>(entry >> 16)});
    chunks.alphas.push_back(static_cast<png_byte>(entry >> 24));
  }
  while (!chunks.alphas.empty() && chunks.alphas.back() == 255) chunks.alphas.pop_back();
  if (layout.key) {
    chunks.has_key = true;
    const unsigned top = (1u << layout.bit_depth) - 1;
    const unsigned step = 255 / top;
    chunks.key.red = static_cast<png_uint_16>(RedOf(*layout.key) / step);
    chunks.key.green = static_cast<png_uint_16>(GreenOf(*layout.key) / step);
    chunks.key.blue = static_cast<png_uint_16>(BlueOf(*layout.key) / step);
    chunks.key.gray = chunks.key.red;
  }
  return chunks;
}

void SetLayoutChunks(png_structp png, png_infop info, const LayoutChunks& chunks) {
  if (!chunks.palette.empty()) {
    png_set_PLTE(png, info, chunks.palette.data(), static_cast<int>(chunks.palette.size()));
    if (!chunks.alphas.empty()) {
      png_set_tRNS(png, info, chunks.alphas.data(), static_cast<int>(chunks.alphas.size()),
                   nullptr);
    }
  }
  if (chunks.has_key) png_set_tRNS(png, info, nullptr, 0, &chunks.key);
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
// does the EXIF block (from OrientationExif) of what the picture carries,
// and the layout's chunks.
bool WriteImage(png_structp png, png_infop info, ByteSink* sink, uint32_t width,
                uint32_t height, const PngLayout& layout, const LayoutChunks& chunks,
                ParallelDeflate* stream, std::vector<uint8_t>* piece,
                const PictureMetadata& metadata, std::span<const uint8_t> exif) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, sink, WriteToSink, FlushLater);
  png_set_IHDR(png, info, width, height, layout.bit_depth, layout.ColourType(),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  SetLayoutChunks(png, info, chunks);
  SetPngMetadata(png, info, metadata, exif);
  png_write_info(png, info);
  return WriteImageData(png, stream, piece);
}

bool IsWritable(const BitmapView& view) {
  return view.pixels != nullptr && view.width > 0 && view.height > 0 &&
         view.stride >= static_cast<size_t>(view.width) * static_cast<size_t>(view.bytes_per_pixel());
}

Status Encode(const BitmapView& view, const PictureMetadata& metadata, const PngLayout& layout,
              ByteSink& sink, PngEffort effort, TaskPool* pool) {
  const std::vector<uint8_t> exif = OrientationExif(metadata.orientation);
  const LayoutChunks chunks = MakeLayoutChunks(layout);
  PngHandlesPtr writer = CreatePngWriter();
  if (!writer) return Status(StatusCode::kWriteFailed, "PNG: out of memory");
  PngErrorText error;
  KeepPngErrors(writer->png, &error);
  const FilteredRows rows(view, layout);
  const DeflateSource source = [&rows](size_t offset, size_t size, uint8_t* out) {
    rows.Read(offset, size, out);
  };
  DeflateTuning tuning;
  if (layout.IsGrey()) {
    tuning = {.strategy = DeflateStrategy::kFiltered, .memory_level = 9};
    // A noisy scan: Huffman coding alone is smaller, and many times faster.
    if (!StringMatchingPays(rows.Size(), source, tuning)) tuning.strategy = DeflateStrategy::kHuffmanOnly;
  }
  if (effort == PngEffort::kMax) tuning.effort = DeflateEffort::kMax;
  // Compression starts here, while libpng writes the header. Each piece is
  // one IDAT chunk.
  ParallelDeflate stream(rows.Size(), source, pool, kIdatBytes, tuning);
  std::vector<uint8_t> piece;
  if (!WriteImage(writer->png, writer->info, &sink, static_cast<uint32_t>(view.width),
                  static_cast<uint32_t>(view.height), layout, chunks, &stream, &piece, metadata,
                  exif)) {
    return Status(StatusCode::kWriteFailed,
                  error.empty() ? "PNG: the compression failed" : PngCause(error));
  }
  return Status::Ok();
}

}  // namespace

Status EncodePng(const BitmapView& view, const PictureMetadata& metadata,
                 const ColourModel& model, ByteSink& sink, PngEffort effort,
                 TaskPool* pool) {
  if (!IsWritable(view)) return Status(StatusCode::kWriteFailed, "PNG: no pixels to write");
  const PngLayout layout = ChoosePngLayout(view, model, !metadata.icc_profile.empty());
  return Encode(view, metadata, layout, sink, effort, pool);
}

Result<std::vector<uint8_t>> EncodeRgbaPng(const BitmapView& view) {
  if (!IsWritable(view)) return Status(StatusCode::kWriteFailed, "PNG: no pixels to write");
  MemorySink bytes;
  const Status status =
      Encode(view, PictureMetadata{}, RgbaPngLayout(), bytes, PngEffort::kNormal, nullptr);
  if (!status.ok()) return status;
  return bytes.Take();
}

}  // namespace wt

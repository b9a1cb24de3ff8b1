// The PNG encoder: the view's own layout, rows unfiltered, one zlib stream
// at level 9. libpng writes the signature, IHDR, PLTE and tRNS where the
// layout has them, and the chunks of what the picture carries
// (pHYs, iCCP or sRGB, gAMA, cHRM, eXIf; none for a picture that carries
// nothing), all before the image data; the zlib stream comes from ParallelDeflate, which
// compresses it on every core, and goes out as IDAT chunks, then IEND, both
// through png_write_chunk (libpng's own row writing cannot take a stream
// compressed elsewhere). The bytes go into the caller's ByteSink: a file the
// caller commits only after a successful encode, or memory.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <new>
#include <span>
#include <vector>

#include "codecs/exif/exif_writer.h"
#include "codecs/png/filtered_rows.h"
#include "codecs/png/parallel_deflate.h"
#include "codecs/png/png_codec.h"
#include "codecs/png/png_library.h"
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

// IHDR's colour type for a layout.
int ColourTypeOf(PixelLayout layout) {
  switch (layout.channels) {
    case Channels::kGrey: return PNG_COLOR_TYPE_GRAY;
    case Channels::kGreyAlpha: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case Channels::kBgr: return PNG_COLOR_TYPE_RGB;
    case Channels::kBgra: return PNG_COLOR_TYPE_RGB_ALPHA;
    case Channels::kPalette: return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGB;
}

// True when some pixel of a palette view holds an index at or past `count`.
bool UsesIndexFrom(const BitmapView& view, unsigned count) {
  const unsigned depth = view.layout.depth;
  const unsigned top = (1u << depth) - 1;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.Row(y);
    size_t bit = view.first_bit;
    for (int32_t x = 0; x < view.width; ++x, bit += depth) {
      const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & top;
      if (index >= count) return true;
    }
  }
  return false;
}

// PLTE, tRNS and the key as libpng takes them, made before the recovery
// point.
struct LayoutChunks {
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;  // tRNS of a palette, to its last entry below 255
  png_color_16 key{};
  bool has_key = false;
};

LayoutChunks MakeLayoutChunks(const BitmapView& view, const FilteredRows& rows) {
  LayoutChunks chunks;
  const PixelLayout written = rows.written();
  if (written.channels == Channels::kPalette) {
    // Indices past the palette are written as the first opaque black entry:
    // one more entry when the palette has none and a pixel needs it.
    const std::array<uint8_t, 256> indices = WrittenPaletteIndices(view.palette, written.depth);
    const unsigned count = std::min<size_t>(view.palette.size(), size_t{1} << written.depth);
    unsigned entries = count;
    if (count < (1u << written.depth) && indices[count] == count &&
        UsesIndexFrom(view, count)) {
      entries = count + 1;
    }
    for (unsigned i = 0; i < entries; ++i) {
      const Rgba entry = WrittenPaletteEntry(view.palette, i);
      chunks.palette.push_back({RedOf(entry), GreenOf(entry), BlueOf(entry)});
      chunks.alphas.push_back(AlphaOf(entry));
    }
    while (!chunks.alphas.empty() && chunks.alphas.back() == 255) chunks.alphas.pop_back();
  }
  // Converted rows carry the key's pixels as alpha 0.
  if (view.key && written == view.layout) {
    chunks.has_key = true;
    chunks.key.red = view.key->red;
    chunks.key.green = view.key->green;
    chunks.key.blue = view.key->blue;
    chunks.key.gray = view.key->red;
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

// The sink's owner flushes and syncs once everything is written.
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
                uint32_t height, PixelLayout layout, const LayoutChunks& chunks,
                ParallelDeflate* stream, std::vector<uint8_t>* piece,
                const PictureMetadata& metadata, std::span<const uint8_t> exif) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, sink, WriteToSink, FlushLater);
  png_set_IHDR(png, info, width, height, layout.depth, ColourTypeOf(layout),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  SetLayoutChunks(png, info, chunks);
  SetPngMetadata(png, info, metadata, exif);
  png_write_info(png, info);
  return WriteImageData(png, stream, piece);
}

bool IsWritable(const BitmapView& view) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0 || !view.layout.IsValid()) {
    return false;
  }
  const size_t bits = static_cast<size_t>(view.width) * static_cast<size_t>(view.layout.BitsPerPixel());
  return view.stride >= (view.first_bit + bits + 7) / 8;
}

Status Encode(const BitmapView& view, const PictureMetadata& metadata, PngRows how,
              ByteSink& sink, PngEffort effort, TaskPool* pool) {
  const std::vector<uint8_t> exif = OrientationExif(metadata.orientation);
  const FilteredRows rows(view, how);
  const LayoutChunks chunks = MakeLayoutChunks(view, rows);
  PngErrorText error;
  PngHandlesPtr writer = CreatePngWriter(&error);
  if (!writer) return Status(StatusCode::kWriteFailed, "PNG: out of memory");
  const DeflateSource source = [&rows](size_t offset, size_t size, uint8_t* out) {
    rows.Read(offset, size, out);
  };
  DeflateTuning tuning;
  if (rows.written().IsGrey()) {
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
                  static_cast<uint32_t>(view.height), rows.written(), chunks, &stream, &piece,
                  metadata, exif)) {
    return Status(StatusCode::kWriteFailed,
                  error.empty() ? "PNG: the compression failed" : PngCause(error));
  }
  return Status::Ok();
}

}  // namespace

Status EncodePng(const BitmapView& view, const PictureMetadata& metadata, ByteSink& sink,
                 PngEffort effort, TaskPool* pool) {
  if (!IsWritable(view)) return Status(StatusCode::kWriteFailed, "PNG: no pixels to write");
  PngRows how = PngRows::kAsStored;
  // The profile a decoder keeps is always an RGB one, which PNG does not
  // allow beside grey pixels.
  if (view.layout.IsGrey() && !metadata.icc_profile.empty()) {
    how = view.MayBeTransparent() ? PngRows::kRgba8 : PngRows::kRgb8;
  }
  return Encode(view, metadata, how, sink, effort, pool);
}

Result<std::vector<uint8_t>> EncodeRgbaPng(const BitmapView& view) {
  if (!IsWritable(view)) return Status(StatusCode::kWriteFailed, "PNG: no pixels to write");
  MemorySink bytes;
  const Status status =
      Encode(view, PictureMetadata{}, PngRows::kRgba8, bytes, PngEffort::kNormal, nullptr);
  if (!status.ok()) return status;
  return bytes.Take();
}

}  // namespace wt

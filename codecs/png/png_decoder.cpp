// The PNG decoder: libpng reads the file from its ByteSource and writes the
// rows as the file stored them (red and blue swapped) straight into the
// picture's bitmap.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_library.h"
#include "codecs/png/png_metadata.h"

namespace wt {
namespace {

constexpr size_t kSignatureSize = 8;

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  bool transparency = false;  // a tRNS chunk libpng accepted
};

// Everything one decode needs beside libpng's structures. libpng reads
// through it from just after the signature.
struct PngReadContext {
  const ByteSource* source = nullptr;
  uint64_t offset = kSignatureSize;  // of the next byte libpng takes
  // Bytes read ahead of libpng, so that its many small reads (each chunk's
  // length, type and CRC) do not each cost a read of the file. Sized
  // before the recovery point; `ahead_offset` is where ahead[0] lies.
  std::vector<uint8_t> ahead;
  uint64_t ahead_offset = 0;
  size_t ahead_bytes = 0;
  PngHeader header;
  PngErrorText error;
};

constexpr size_t kReadAheadBytes = size_t{64} << 10;

void ReadFromSource(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<PngReadContext*>(png_get_io_ptr(png));
  const ByteSource& source = *context->source;
  if (!source.Holds(context->offset, length)) png_error(png, "unexpected end of file");
  while (length > 0) {
    const uint64_t at = context->offset;
    if (at >= context->ahead_offset && at - context->ahead_offset < context->ahead_bytes) {
      const size_t from = static_cast<size_t>(at - context->ahead_offset);
      const size_t take = std::min(length, context->ahead_bytes - from);
      std::memcpy(data, context->ahead.data() + from, take);
      data += take;
      length -= take;
      context->offset += take;
    } else if (length >= context->ahead.size()) {
      // Large reads go straight to libpng's buffer.
      if (!source.ReadAt(at, data, length)) png_error(png, "read error");
      context->offset += length;
      length = 0;
    } else {
      // Holds() above keeps the refill within the source.
      const size_t fill =
          static_cast<size_t>(std::min<uint64_t>(context->ahead.size(), source.Size() - at));
      if (!source.ReadAt(at, context->ahead.data(), fill)) png_error(png, "read error");
      context->ahead_offset = at;
      context->ahead_bytes = fill;
    }
  }
}

// An animated PNG's two chunks before the image data: acTL counts the
// frames, an fcTL makes the image data the first of them.
constexpr png_byte kAnimationChunks[] = {'a', 'c', 'T', 'L', '\0', 'f', 'c', 'T', 'L', '\0'};

// Every chunk up to the first IDAT.
void ReadHeader(png_structp png, png_infop info, PngReadContext* context) {
  png_set_read_fn(png, context, ReadFromSource);
  png_set_sig_bytes(png, kSignatureSize);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kAnimationChunks, 2);
  png_read_info(png, info);
  PngHeader& header = context->header;
  png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth,
               &header.colour_type, nullptr, nullptr, nullptr);
  // libpng drops a tRNS beside an alpha channel.
  header.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// The frames of an animated PNG that are not its image data (which is what
// is read): all of acTL's count, less the first when an fcTL comes before
// the image data.
uint32_t OtherAnimationFrames(png_structp png, png_infop info) {
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  uint32_t frames = 0;
  bool image_data_is_a_frame = false;
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    if (std::memcmp(chunk.name, "acTL", 4) == 0 && chunk.size >= 4) {
      frames = png_get_uint_32(chunk.data);
    } else if (std::memcmp(chunk.name, "fcTL", 4) == 0) {
      image_data_is_a_frame = true;
    }
  }
  if (frames == 0) return 0;
  return image_data_is_a_frame ? frames - 1 : frames;
}

// The layout the rows are held in: the file's own colour type and depth.
PixelLayout LayoutOf(const PngHeader& header) {
  const auto depth = static_cast<uint8_t>(header.bit_depth);
  switch (header.colour_type) {
    case PNG_COLOR_TYPE_GRAY: return {Channels::kGrey, depth};
    case PNG_COLOR_TYPE_GRAY_ALPHA: return {Channels::kGreyAlpha, depth};
    case PNG_COLOR_TYPE_PALETTE: return {Channels::kPalette, depth};
    case PNG_COLOR_TYPE_RGB_ALPHA: return {Channels::kBgra, depth};
    default: return {Channels::kBgr, depth};
  }
}

// A tRNS sample as libpng matches it: below 16 bits by its low bits alone.
uint16_t KeySample(png_uint_16 value, int bit_depth) {
  if (bit_depth == 16) return value;
  return static_cast<uint16_t>(value & ((1u << bit_depth) - 1));
}

// PLTE with each entry's alpha from tRNS (255 past it), and the tRNS key of
// grey and RGB, into the bitmap. Calls nothing that can jump.
void ReadColourChunks(png_structp png, png_infop info, const PngHeader& header, Bitmap* bitmap) {
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_color_16p key = nullptr;
  if (header.transparency) png_get_tRNS(png, info, &alphas, &alpha_count, &key);
  if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0) count = 0;
    count = std::min(count, 1 << header.bit_depth);
    std::vector<Rgba> palette(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      const uint8_t alpha = alphas != nullptr && i < alpha_count ? alphas[i] : 255;
      palette[static_cast<size_t>(i)] =
          MakeRgba(entries[i].red, entries[i].green, entries[i].blue, alpha);
    }
    bitmap->SetPalette(std::move(palette));
  } else if (key != nullptr && (header.colour_type & PNG_COLOR_MASK_ALPHA) == 0) {
    const int depth = header.bit_depth;
    if (header.colour_type == PNG_COLOR_TYPE_GRAY) {
      const uint16_t grey = KeySample(key->gray, depth);
      bitmap->SetKey(ColourKey{grey, grey, grey});
    } else {
      bitmap->SetKey(ColourKey{KeySample(key->red, depth), KeySample(key->green, depth),
                               KeySample(key->blue, depth)});
    }
  }
}

// Presents every row of the bitmap once per pass; an interlaced pass fills
// only its own pixels, at their final places (packed ones included).
void ReadPasses(png_structp png, Bitmap* bitmap, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < bitmap->height(); ++y) {
      png_bytep row = bitmap->Row(y);
      png_read_rows(png, &row, nullptr, 1);
    }
  }
}

// Decodes the image data to its last row (what follows is never read), as
// stored but for the order of red and blue. False when libpng's rows would
// not be the size the bitmap was made for.
bool ReadImage(png_structp png, png_infop info, const PngHeader& header, Bitmap* bitmap) {
  // libpng only warns when, after the last row, the zlib check value fails
  // or stray bytes follow the stream; both mean damaged image data.
  png_set_benign_errors(png, 0);
  // Swaps 16-bit samples whole, each staying big-endian.
  if ((header.colour_type & PNG_COLOR_MASK_COLOR) != 0) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != RowBytes(header.width, bitmap->layout())) return false;
  ReadPasses(png, bitmap, passes);
  return true;
}

enum class ReadEnd { kDone, kLibraryError, kTooLarge, kNoMemory, kOddRows };

// The whole decode under one recovery point: the chunks before the image
// data, the memory check, then the rows. Nothing with a destructor is made
// here while libpng can jump: the picture is the caller's, and its parts
// are only assigned to.
ReadEnd ReadPicture(png_structp png, png_infop info, PngReadContext* context,
                    const Limits& limits, Picture* picture) {
  if (setjmp(png_jmpbuf(png)) != 0) return ReadEnd::kLibraryError;
  ReadHeader(png, info, context);
  const PngHeader& header = context->header;
  const PixelLayout layout = LayoutOf(header);
  if (!PngReadFitsMemory(header.width, header.height, layout, limits)) return ReadEnd::kTooLarge;
  picture->metadata = ReadPngMetadata(png, info);
  picture->other_frames = OtherAnimationFrames(png, info);
  // PictureFitsMemory kept both sides within int32_t.
  picture->pixels = Bitmap::Create(static_cast<int32_t>(header.width),
                                   static_cast<int32_t>(header.height), layout, limits.pages);
  if (picture->pixels.empty()) return ReadEnd::kNoMemory;
  ReadColourChunks(png, info, header, &picture->pixels);
  return ReadImage(png, info, header, &picture->pixels) ? ReadEnd::kDone : ReadEnd::kOddRows;
}

std::string SizeText(const PngHeader& header) {
  return std::to_string(header.width) + " × " + std::to_string(header.height);
}

}  // namespace

bool HasPngSignature(std::span<const uint8_t> head) {
  return head.size() >= kSignatureSize && png_sig_cmp(head.data(), 0, kSignatureSize) == 0;
}

Result<Picture> DecodePng(const ByteSource& source, const Limits& limits) {
  uint8_t signature[kSignatureSize];
  if (!source.ReadAt(0, signature, kSignatureSize) || !HasPngSignature(signature)) {
    return Result<Picture>(StatusCode::kUnknownFormat, "not a PNG file");
  }
  // Declared before the recovery point, like everything that outlives a jump.
  PngReadContext context;
  context.source = &source;
  context.ahead.resize(kReadAheadBytes);
  PngHandlesPtr reader = CreatePngReader(&context.error);
  if (!reader) return Result<Picture>(StatusCode::kTooLarge, "PNG: out of memory");
  Picture picture;
  switch (ReadPicture(reader->png, reader->info, &context, limits, &picture)) {
    case ReadEnd::kDone:
      return picture;
    case ReadEnd::kLibraryError:
      return Result<Picture>(StatusCode::kDamaged, PngCause(context.error));
    case ReadEnd::kTooLarge:
      return Result<Picture>(StatusCode::kTooLarge,
                             SizeText(context.header) + " is beyond the memory limit");
    case ReadEnd::kNoMemory:
      return Result<Picture>(StatusCode::kTooLarge,
                             "no memory for the pixels of " + SizeText(context.header));
    case ReadEnd::kOddRows:
      break;
  }
  return Result<Picture>(StatusCode::kDamaged, "PNG: rows of an unexpected size");
}

}  // namespace wt

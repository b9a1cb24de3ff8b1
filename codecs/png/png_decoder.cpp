// The PNG decoder: libpng reads the file from its ByteSource and writes the
// rows, reduced to 8-bit blue, green, red (and alpha for colour types 4 and
// 6 and for tRNS), straight into the picture's bitmap.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_errors.h"
#include "codecs/png/png_handles.h"
#include "codecs/png/png_metadata.h"
#include "codecs/png/png_read_memory.h"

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

bool HasAlpha(const PngHeader& header) {
  return (header.colour_type & PNG_COLOR_MASK_ALPHA) != 0 || header.transparency;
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

// A tRNS sample of `bit_depth` bits as libpng gives it at 8: the high byte
// of 16, smaller depths scaled to 0..255. libpng matches a value past the
// depth by its low bits, and so does this.
uint32_t SampleAt8(png_uint_16 value, int bit_depth) {
  if (bit_depth == 16) return value >> 8u;
  const unsigned top = (1u << bit_depth) - 1;
  return (value & top) * (255 / top);
}

// The file's own colour model, from the header, PLTE and tRNS. Calls
// nothing that can jump.
ColourModel ReadColourModel(png_structp png, png_infop info, const PngHeader& header) {
  ColourModel model;
  model.bit_depth = static_cast<uint8_t>(header.bit_depth);
  model.alpha = HasAlpha(header);
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  png_color_16p key = nullptr;
  if (header.transparency) png_get_tRNS(png, info, &alphas, &alpha_count, &key);
  switch (header.colour_type) {
    case PNG_COLOR_TYPE_PALETTE: {
      model.kind = ColourModel::Kind::kPalette;
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(png, info, &entries, &count) == 0) count = 0;
      for (int i = 0; i < count; ++i) {
        const uint32_t alpha = i < alpha_count ? alphas[i] : 255;
        model.palette.push_back(entries[i].red | (uint32_t{entries[i].green} << 8) |
                                (uint32_t{entries[i].blue} << 16) | (alpha << 24));
      }
      break;
    }
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      model.kind = ColourModel::Kind::kGrey;
      if (header.transparency && key != nullptr) {
        const uint32_t grey = SampleAt8(key->gray, header.bit_depth);
        model.transparent_key = grey | (grey << 8) | (grey << 16);
      }
      break;
    default:
      if (header.transparency && key != nullptr) {
        model.transparent_key = SampleAt8(key->red, header.bit_depth) |
                                (SampleAt8(key->green, header.bit_depth) << 8) |
                                (SampleAt8(key->blue, header.bit_depth) << 16);
      }
      break;
  }
  return model;
}

// Every sample to 8 bits, grey and palette to three channels, tRNS to an
// alpha channel, channels in blue, green, red (alpha) order.
void AskForBgr8(png_structp png, const PngHeader& header) {
  switch (header.colour_type) {
    case PNG_COLOR_TYPE_PALETTE:
      // With a tRNS this gives each entry's alpha too.
      png_set_palette_to_rgb(png);
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (header.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      // The key is matched at the file's own depth, before any stripping.
      if (header.transparency) png_set_tRNS_to_alpha(png);
      png_set_gray_to_rgb(png);
      break;
    case PNG_COLOR_TYPE_RGB:
      if (header.transparency) png_set_tRNS_to_alpha(png);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      break;
    default:
      break;
  }
  if (header.bit_depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
}

// Presents every row of the bitmap once per pass; an interlaced pass fills
// only its own pixels, at their final places.
void ReadPasses(png_structp png, Bitmap* bitmap, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < bitmap->height(); ++y) {
      png_bytep row = bitmap->Row(y);
      png_read_rows(png, &row, nullptr, 1);
    }
  }
}

// Decodes the image data to its last row (what follows is never read).
// False when libpng's rows would not be the size the bitmap was made for.
bool ReadImage(png_structp png, png_infop info, const PngHeader& header, Bitmap* bitmap) {
  // libpng only warns when, after the last row, the zlib check value fails
  // or stray bytes follow the stream; both mean damaged image data.
  png_set_benign_errors(png, 0);
  AskForBgr8(png, header);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) !=
      size_t{header.width} * static_cast<size_t>(BytesPerPixel(bitmap->layout()))) {
    return false;
  }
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
  const bool alpha = HasAlpha(header);
  if (!PngReadFitsMemory(header.width, header.height, alpha, limits)) return ReadEnd::kTooLarge;
  picture->metadata = ReadPngMetadata(png, info);
  picture->coding.colour = ReadColourModel(png, info, header);
  picture->other_frames = OtherAnimationFrames(png, info);
  // PictureFitsMemory kept both sides within int32_t.
  picture->pixels = Bitmap::Create(static_cast<int32_t>(header.width),
                                   static_cast<int32_t>(header.height),
                                   alpha ? kBgra8 : kBgr8,
                                   limits.pages);
  if (picture->pixels.empty()) return ReadEnd::kNoMemory;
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
  PngHandlesPtr reader = CreatePngReader();
  if (!reader) return Result<Picture>(StatusCode::kTooLarge, "PNG: out of memory");
  PngReadContext context;
  context.source = &source;
  context.ahead.resize(kReadAheadBytes);
  KeepPngErrors(reader->png, &context.error);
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

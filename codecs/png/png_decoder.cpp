// The PNG decoder: libpng reads the file through the store's stream and
// writes the rows, reduced to 8-bit blue, green, red (and alpha for colour
// types 4 and 6), straight into the store's buffer.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <utility>

#include "codecs/png/png_codec.h"
#include "codecs/png/png_handles.h"
#include "codecs/png/png_metadata.h"
#include "image/image_decoder.h"
#include "image/memory_limit.h"

namespace wt {
namespace {

constexpr size_t kSignatureSize = 8;

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// Carries an accepted picture from its probe to its decode.
struct PngDecoderState {
  PngHandlesPtr reader;  // null while idle
  PngHeader header;      // of the last accepting probe
  PictureMetadata metadata;  // of the last accepting probe, until taken
};
PngDecoderState g_state;
bool g_decoder_registered = false;

bool HasAlpha(int colour_type) {
  return (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
}

bool HasPngSignature(std::FILE* file) {
  png_byte signature[kSignatureSize];
  return std::fread(signature, 1, kSignatureSize, file) == kSignatureSize &&
         png_sig_cmp(signature, 0, kSignatureSize) == 0;
}

// Reads every chunk up to the first IDAT. False after a libpng error.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file,
                PngHeader* header) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_sig_bytes(png, kSignatureSize);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth,
               &header->colour_type, nullptr, nullptr, nullptr);
  return true;
}

// Every sample to 8 bits, grey and palette to three channels, a palette's
// transparency dropped, channels in blue, green, red order.
void AskForBgr8(png_structp png, const PngHeader& header) {
  switch (header.colour_type) {
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      png_set_strip_alpha(png);
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (header.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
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

// Presents every row of the buffer once per pass; an interlaced pass fills
// only its own pixels, at their final places.
void ReadPasses(png_structp png, uint8_t* buffer, size_t stride,
                uint32_t height, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    png_bytep row = buffer;
    for (uint32_t y = 0; y < height; ++y, row += stride) {
      png_read_rows(png, &row, nullptr, 1);
    }
  }
}

// Decodes the image data to its end. False after a libpng error, or when
// libpng's rows would not be the size the buffer was made for.
bool ReadImage(png_structp png, png_infop info, const PngHeader& header,
               uint8_t* buffer, size_t stride) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // libpng only warns when, after the last row, the zlib check value fails
  // or stray bytes follow the stream; both mean damaged image data.
  png_set_benign_errors(png, 0);
  AskForBgr8(png, header);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t pixel_bytes = HasAlpha(header.colour_type) ? 4 : 3;
  if (png_get_rowbytes(png, info) != size_t{header.width} * pixel_bytes) {
    return false;
  }
  ReadPasses(png, buffer, stride, header.height, passes);
  return true;
}

int PngProbe(std::FILE* file, const MemoryBlock*, const char*) {
  // Drops the structures of an earlier probe whose decode never came.
  g_state.reader.reset();
  g_state.metadata = {};
  if (file == nullptr || !HasPngSignature(file)) return 0;
  PngHandlesPtr reader = CreatePngReader();
  if (!reader) return 0;
  PngHeader header;
  if (!ReadHeader(reader->png, reader->info, file, &header)) return 0;
  const bool alpha = HasAlpha(header.colour_type);
  if (!PictureFitsMemory(header.width, header.height, alpha ? 32 : 24)) {
    return 0;
  }
  g_state.metadata = ReadPngMetadata(reader->png, reader->info);
  g_state.reader = std::move(reader);
  g_state.header = header;
  return alpha ? 2 : 1;
}

int PngDecode(uint8_t* buffer, size_t stride, int) {
  // The structures go at the end of this decode, whatever happens.
  const PngHandlesPtr reader = std::move(g_state.reader);
  const PngHeader& header = g_state.header;
  if (!reader || buffer == nullptr) return 0;
  const size_t pixel_bytes = HasAlpha(header.colour_type) ? 4 : 3;
  if (stride < size_t{header.width} * pixel_bytes) return 0;
  return ReadImage(reader->png, reader->info, header, buffer, stride) ? 1 : 0;
}

uint32_t PngWidth() { return g_state.header.width; }
uint32_t PngHeight() { return g_state.header.height; }

void PngTakeMetadata(PictureMetadata* metadata) {
  *metadata = std::move(g_state.metadata);
  g_state.metadata = {};
}

constexpr ImageDecoder PngDecoder{PngProbe, PngDecode, PngWidth, PngHeight, PngTakeMetadata};

}  // namespace

const ImageDecoder& PngDecoderRecord() { return PngDecoder; }

void RegisterPngDecoder() {
  if (g_decoder_registered) return;
  g_decoder_registered = RegisterDecoder(&PngDecoder);
}

}  // namespace wt

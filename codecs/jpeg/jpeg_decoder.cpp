#include "codecs/jpeg/jpeg_decoder.h"

#include <csetjmp>
#include <new>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_errors.h"
#include "codecs/jpeg/jpeg_file_copy.h"
#include "codecs/jpeg/jpeg_memory_source.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "codecs/jpeg/jpeg_row_writer.h"
#include "codecs/jpeg/jpeg_scan_limit.h"
#include "image/memory_limit.h"

namespace wt {
namespace {

// The one picture held from an accepting probe to the end of its decode.
struct JpegDecoderState {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr error_manager{};
  std::jmp_buf recovery{};  // where JpegErrorExit lands
  bool decompressor_made = false;
  JpegFileCopy file_copy;  // empty in the memory form
  uint32_t width = 0;
  uint32_t height = 0;
  JpegRowWriter* row_writer = nullptr;  // in the decompressor's image pool
  JpegIccProfile icc_profile;  // from the header until ReadJpegMetadata
  PictureMetadata metadata;    // of the last accepted picture, until taken

  // Back to idle: the library object destroyed, the file copy freed.
  void Release() {
    row_writer = nullptr;
    if (decompressor_made) {
      jpeg_destroy_decompress(&decompressor);
      decompressor_made = false;
    }
    file_copy = {};
    icc_profile = {};
  }
  ~JpegDecoderState() { Release(); }
};

JpegDecoderState g_state;
uint32_t g_damaged_pictures = 0;

#ifdef JCS_EXTENSIONS
// libjpeg-turbo delivers blue, green, red itself, straight into the
// DecodeBuffer's rows.
constexpr J_COLOR_SPACE kDeliveredRgb = JCS_EXT_BGR;
constexpr JpegCopyOperation kDeliveredRgbCopy = nullptr;
#else
constexpr J_COLOR_SPACE kDeliveredRgb = JCS_RGB;
constexpr JpegCopyOperation kDeliveredRgbCopy = JpegCopyRow;
#endif

// Asks for three samples a pixel wherever the library can give them:
// greyscale repeated in all three, YCbCr converted, RGB as it is. Four
// components (CMYK, YCCK) come as CMYK; anything else as the file has it.
void ChooseOutputColourSpace(jpeg_decompress_struct* decompressor) {
  switch (decompressor->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      decompressor->out_color_space = kDeliveredRgb;
      break;
    default:
      break;
  }
}

// How a delivered scanline reaches its row (a null copy: the library writes
// the row itself); false for samples this decoder does not take.
bool ChooseCopy(const jpeg_decompress_struct& decompressor, JpegCopyOperation* copy_row) {
  if (decompressor.out_color_space == kDeliveredRgb && decompressor.output_components == 3) {
    *copy_row = kDeliveredRgbCopy;
    return true;
  }
  if (decompressor.out_color_space == JCS_CMYK && decompressor.output_components == 4) {
    *copy_row = decompressor.saw_Adobe_marker ? JpegCopyAdobeCmykRow : JpegCopyPlainCmykRow;
    return true;
  }
  return false;
}

JpegRowWriter* MakeRowWriter(j_decompress_ptr decompressor,
                             JpegCopyOperation copy_row) {
  const auto common = reinterpret_cast<j_common_ptr>(decompressor);
  void* memory = (*decompressor->mem->alloc_small)(common, JPOOL_IMAGE,
                                                   sizeof(JpegRowWriter));
  auto* writer = new (memory) JpegRowWriter;
  writer->copy_row = copy_row;
  writer->row_buffer_height = 1;
  if (copy_row != nullptr) {
    // At most 65500 × 4 bytes: the library refuses wider pictures.
    const size_t samples = size_t{decompressor->output_width} *
                           static_cast<size_t>(decompressor->output_components);
    writer->row_buffer_bytes = (samples + 3) & ~size_t{3};
    writer->row_buffer = (*decompressor->mem->alloc_sarray)(
        common, JPOOL_IMAGE, static_cast<JDIMENSION>(writer->row_buffer_bytes),
        writer->row_buffer_height);
  }
  return writer;
}

// After the header: the output's colour space and size, the memory check and
// the row writer. False when the picture is refused.
bool PrepareRows(JpegDecoderState& state) {
  jpeg_decompress_struct& decompressor = state.decompressor;
  decompressor.dct_method = JDCT_ISLOW;
  ChooseOutputColourSpace(&decompressor);
  jpeg_calc_output_dimensions(&decompressor);
  JpegCopyOperation copy_row = nullptr;
  // Refused before the library makes its own buffers, which for a
  // progressive file hold every coefficient of the picture.
  if (!ChooseCopy(decompressor, &copy_row) ||
      !PictureFitsMemory(decompressor.output_width, decompressor.output_height, 24)) {
    return false;
  }
  state.row_writer = MakeRowWriter(&decompressor, copy_row);
  return true;
}

// Has the library read the headers of the picture at `data` and start its
// decompression. The only recovery point of the probe; everything that
// changes after it lives in the state or in the functions it calls.
int StartDecompression(const uint8_t* data, size_t size) {
  JpegDecoderState& state = g_state;
  state.decompressor.err = JpegDecoderErrors(&state.error_manager);
  state.decompressor.client_data = &state.recovery;
  if (setjmp(state.recovery) != 0) {
    state.Release();
    return 0;
  }
  // Marked first: destroying a half-made object is safe, leaking one is not.
  state.decompressor_made = true;
  jpeg_create_decompress(&state.decompressor);
  JpegLimitScans(&state.decompressor);
  JpegMemorySource(&state.decompressor, data, size);
  KeepJpegMetadataSegments(&state.decompressor);
  jpeg_read_header(&state.decompressor, TRUE);
  ReadJpegIccProfile(&state.decompressor, &state.icc_profile);
  if (!PrepareRows(state)) {
    state.Release();
    return 0;
  }
  jpeg_start_decompress(&state.decompressor);
  state.width = state.decompressor.output_width;
  state.height = state.decompressor.output_height;
  return 1;
}

// Every row, top row first. False if the library delivers no scanline (it
// never should: the memory source does not suspend).
bool ReadRows(JpegDecoderState& state, uint8_t* buffer, size_t stride) {
  JpegRowWriter& writer = *state.row_writer;
  for (uint32_t row = 0; row < state.height; ++row) {
    writer.target_row = buffer + size_t{row} * stride;
    JSAMPARRAY delivered = writer.copy_row != nullptr ? writer.row_buffer : &writer.target_row;
    if (jpeg_read_scanlines(&state.decompressor, delivered, writer.row_buffer_height) != 1) {
      return false;
    }
    if (writer.copy_row != nullptr) {
      writer.copy_row(writer.row_buffer[0], writer.target_row, state.width);
    }
  }
  return true;
}

// Decodes the held picture into the buffer and lets it go. The only recovery
// point of the decode.
int DecodeRows(uint8_t* buffer, size_t stride) {
  JpegDecoderState& state = g_state;
  if (setjmp(state.recovery) != 0) {
    state.Release();
    return 0;
  }
  if (!ReadRows(state, buffer, stride)) {
    state.Release();
    return 0;
  }
  state.row_writer = nullptr;  // the image pool goes with the finish
  jpeg_finish_decompress(&state.decompressor);
  // The library's warnings are about the data: missing or corrupt parts it
  // filled in to finish the picture.
  if (state.error_manager.num_warnings > 0) ++g_damaged_pictures;
  state.Release();
  return 1;
}

// Starts the picture and, once the library has accepted it, gathers what it
// carries (outside the recovery point: nothing here can jump).
int StartPicture(const uint8_t* data, size_t size) {
  if (StartDecompression(data, size) == 0) return 0;
  g_state.metadata = ReadJpegMetadata(g_state.decompressor, g_state.icc_profile);
  g_state.icc_profile = {};
  return 1;
}

}  // namespace

int JpegProbe(std::FILE* file, const MemoryBlock* memory, const char*) {
  // A picture accepted earlier but never decoded goes now.
  g_state.Release();
  g_state.metadata = {};
  if (file != nullptr) {
    if (!ReadJpegFile(file, &g_state.file_copy)) return 0;
    return StartPicture(g_state.file_copy.bytes.get(), g_state.file_copy.size);
  }
  if (memory == nullptr || !HasJpegSignature(memory->data, memory->size)) return 0;
  return StartPicture(memory->data, memory->size);
}

void JpegTakeMetadata(PictureMetadata* metadata) {
  *metadata = std::move(g_state.metadata);
  g_state.metadata = {};
}

int JpegDecode(uint8_t* buffer, size_t stride, int) {
  if (g_state.row_writer == nullptr || buffer == nullptr) {
    g_state.Release();
    return 0;
  }
  return DecodeRows(buffer, stride);
}

uint32_t JpegDamagedPictures() { return g_damaged_pictures; }

uint32_t JpegWidth() { return g_state.width; }
uint32_t JpegHeight() { return g_state.height; }

int RegisterJpegDecoder() {
  static const ImageDecoder decoder{JpegProbe, JpegDecode, JpegWidth, JpegHeight,
                                    JpegTakeMetadata};
  static int registered = 0;
  if (registered == 0) {
    RegisterDecoder(&decoder);
    registered = 1;
  }
  return registered;
}

}  // namespace wt

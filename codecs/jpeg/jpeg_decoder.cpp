#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_library.h"
#include "codecs/jpeg/jpeg_metadata.h"
#include "codecs/jpeg/jpeg_salvage.h"

namespace wt {
namespace {

// How the scanlines the library delivers reach the Bitmap's rows; per
// picture, from the decompressor's image pool (it goes with it). With a null
// copy_row the library writes each row itself, straight into target_row, and
// there is no row buffer.
struct JpegRowWriter {
  JpegCopyOperation copy_row = nullptr;
  uint8_t* target_row = nullptr;         // the Bitmap row next in turn
  uint8_t** row_buffer = nullptr;        // the library's one-row sample array
  uint32_t row_buffer_height = 1;
  size_t row_buffer_bytes = 0;           // width × components, rounded up to 4
};

// Everything one decode holds, made before its recovery point so that
// nothing with a destructor is made while the library can jump.
struct JpegDecodeContext {
  jpeg_decompress_struct decompressor{};
  jpeg_error_mgr error_manager{};
  JpegErrorReport report;  // client_data: where JpegErrorExit lands
  bool decompressor_made = false;
  JpegByteReader reader;  // the library's data source
  std::vector<uint8_t> read_block;  // what the reader reads a file into
  JpegRowWriter* row_writer = nullptr;  // in the decompressor's image pool
  JpegIccProfile icc_profile;
  PictureMetadata metadata;
  JpegCoding coding;
  Bitmap pixels;

  JpegDecodeContext() = default;
  JpegDecodeContext(const JpegDecodeContext&) = delete;
  JpegDecodeContext& operator=(const JpegDecodeContext&) = delete;
  ~JpegDecodeContext() {
    // Also after an error: the library is done with the object.
    if (decompressor_made) jpeg_destroy_decompress(&decompressor);
  }
};

// How the decode ended, before any text is made for it.
enum class JpegOutcome {
  kDecoded,
  kLibraryError,     // the report holds the library's message
  kUnsupportedSamples,
  kBeyondMemory,     // refused by the limits before any buffer was made
  kTooShort,         // the file cannot hold the picture its header claims
  kNoPixelMemory,
  kRowsMissing,
};

#ifdef JCS_EXTENSIONS
// libjpeg-turbo delivers blue, green, red itself, straight into the
// Bitmap's rows.
constexpr J_COLOR_SPACE kDeliveredRgb = JCS_EXT_BGR;
constexpr JpegCopyOperation kDeliveredRgbCopy = nullptr;
#else
constexpr J_COLOR_SPACE kDeliveredRgb = JCS_RGB;
constexpr JpegCopyOperation kDeliveredRgbCopy = JpegCopyRow;
#endif

// Asks for one grey sample a pixel from a grey file, three wherever else
// the library can give them: YCbCr converted, RGB as it is. Four components
// (CMYK, YCCK) come as CMYK; anything else as the file has it.
void ChooseOutputColourSpace(jpeg_decompress_struct* decompressor) {
  switch (decompressor->jpeg_color_space) {
    case JCS_GRAYSCALE:
      decompressor->out_color_space = JCS_GRAYSCALE;
      break;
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
  if (decompressor.out_color_space == JCS_GRAYSCALE && decompressor.output_components == 1) {
    *copy_row = nullptr;
    return true;
  }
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

// A grey picture is held one byte a pixel, every other as blue, green, red.
PixelLayout HeldLayout(const jpeg_decompress_struct& decompressor) {
  return decompressor.out_color_space == JCS_GRAYSCALE ? kGrey8 : kBgr8;
}

// After the header: the output's colour space and size, the memory check and
// the row writer. Anything but kDecoded refuses the picture.
JpegOutcome PrepareRows(JpegDecodeContext& context, const Limits& limits) {
  jpeg_decompress_struct& decompressor = context.decompressor;
  decompressor.dct_method = JDCT_ISLOW;
  ChooseOutputColourSpace(&decompressor);
  jpeg_calc_output_dimensions(&decompressor);
  JpegCopyOperation copy_row = nullptr;
  if (!ChooseCopy(decompressor, &copy_row)) return JpegOutcome::kUnsupportedSamples;
  // Refused before the library makes its own buffers, which for a
  // progressive file hold every coefficient of the picture.
  if (!PictureFitsMemory(decompressor.output_width, decompressor.output_height,
                         HeldLayout(decompressor).BitsPerPixel(), limits)) {
    return JpegOutcome::kBeyondMemory;
  }
  if (!JpegLengthCanHoldPicture(decompressor, context.reader.source->Size())) {
    return JpegOutcome::kTooShort;
  }
  context.row_writer = MakeRowWriter(&decompressor, copy_row);
  return JpegOutcome::kDecoded;
}

// Every row, top row first; *filled when the rows that no data reach were
// copied rather than read. False if the library delivers no scanline (it
// never should: the source does not suspend).
bool ReadRows(JpegDecodeContext& context, bool* filled) {
  JpegRowWriter& writer = *context.row_writer;
  Bitmap& pixels = context.pixels;
  for (int32_t row = 0; row < pixels.height(); ++row) {
    writer.target_row = pixels.Row(row);
    JSAMPARRAY delivered = writer.copy_row != nullptr ? writer.row_buffer : &writer.target_row;
    if (jpeg_read_scanlines(&context.decompressor, delivered, writer.row_buffer_height) != 1) {
      return false;
    }
    if (writer.copy_row != nullptr) {
      writer.copy_row(writer.row_buffer[0], writer.target_row,
                      static_cast<uint32_t>(pixels.width()));
    }
    if (JpegFillRowsWithoutData(context.decompressor, pixels.Row(0), pixels.stride(),
                                static_cast<uint32_t>(row),
                                static_cast<uint32_t>(pixels.width()),
                                static_cast<uint32_t>(pixels.height()),
                                pixels.layout().BytesPerPixel())) {
      *filled = true;
      return true;
    }
  }
  return true;
}

// Has the library read the picture in `source` and decode it into the
// context's Bitmap. The only recovery point of the decode; everything that
// changes after it lives in the context or in the functions it calls.
JpegOutcome DecodeInContext(JpegDecodeContext& context, const ByteSource& source,
                            const Limits& limits) {
  jpeg_decompress_struct& decompressor = context.decompressor;
  decompressor.err = JpegDecoderErrors(&context.error_manager);
  decompressor.client_data = &context.report;
  if (setjmp(context.report.recovery) != 0) return JpegOutcome::kLibraryError;
  // Marked first: destroying a half-made object is safe, leaking one is not.
  context.decompressor_made = true;
  jpeg_create_decompress(&decompressor);
  JpegLimitScans(&decompressor, limits.jpeg_scan_budget);
  JpegWatchForDataEnd(&decompressor);
  JpegReadByteSource(&decompressor, &context.reader, source, &context.read_block);
  KeepJpegMetadataSegments(&decompressor);
  jpeg_read_header(&decompressor, TRUE);
  ReadJpegIccProfile(&decompressor, &context.icc_profile);
  const JpegOutcome prepared = PrepareRows(context, limits);
  if (prepared != JpegOutcome::kDecoded) return prepared;
  jpeg_start_decompress(&decompressor);
  // Nothing here can jump; the saved segments go with the finish.
  context.metadata = ReadJpegMetadata(decompressor, context.icc_profile);
  context.coding = ReadJpegCoding(decompressor);
  context.pixels = Bitmap::Create(static_cast<int32_t>(decompressor.output_width),
                                  static_cast<int32_t>(decompressor.output_height),
                                  HeldLayout(decompressor), limits.pages);
  if (context.pixels.empty()) return JpegOutcome::kNoPixelMemory;
  bool filled = false;
  if (!ReadRows(context, &filled)) return JpegOutcome::kRowsMissing;
  context.row_writer = nullptr;  // the image pool goes with the finish
  // Filled rows end the decode: the library would have read nothing more
  // than the end-of-image marker it already met.
  if (!filled) jpeg_finish_decompress(&decompressor);
  return JpegOutcome::kDecoded;
}

std::string SizeText(const jpeg_decompress_struct& decompressor) {
  return std::to_string(decompressor.output_width) + " × " +
         std::to_string(decompressor.output_height);
}

// What is refused before the library sees a byte: another signature, and a
// file longer than the memory limit (a file costs only what the library
// reads of it, but a picture's data never need be larger).
Status CheckSource(const ByteSource& source, const Limits& limits) {
  std::array<uint8_t, 2> signature{};
  if (source.Size() < signature.size() || !source.ReadAt(0, signature.data(), signature.size()) ||
      !HasJpegSignature(signature)) {
    return Status(StatusCode::kUnknownFormat, "not a JPEG file");
  }
  if (source.Size() > limits.pixel_memory) {
    return Status(StatusCode::kTooLarge, "JPEG: the file is larger than the memory limit");
  }
  return Status::Ok();
}

}  // namespace

Result<Picture> DecodeJpeg(const ByteSource& source, const Limits& limits) {
  if (Status checked = CheckSource(source, limits); !checked.ok()) return checked;
  JpegDecodeContext context;
  try {
    context.read_block.reserve(kJpegReadBlockBytes);
  } catch (const std::bad_alloc&) {
    return Result<Picture>(StatusCode::kTooLarge, "JPEG: no memory to read the file");
  }
  switch (DecodeInContext(context, source, limits)) {
    case JpegOutcome::kDecoded:
      break;
    case JpegOutcome::kLibraryError:
      // The library is only ever handed bytes that were read.
      if (context.reader.short_read) {
        return Result<Picture>(StatusCode::kDamaged, "JPEG: the file could not be read whole");
      }
      return JpegErrorStatus(context.report, StatusCode::kDamaged);
    case JpegOutcome::kUnsupportedSamples:
      return Result<Picture>(StatusCode::kUnsupported,
                             "JPEG: pictures of " +
                                 std::to_string(context.decompressor.num_components) +
                                 " components are not read");
    case JpegOutcome::kBeyondMemory:
    case JpegOutcome::kNoPixelMemory:
      return Result<Picture>(StatusCode::kTooLarge,
                             SizeText(context.decompressor) + " is beyond the memory limit");
    case JpegOutcome::kTooShort:
      return Result<Picture>(StatusCode::kDamaged,
                             std::string("JPEG: ") + kJpegTooShortForPicture);
    case JpegOutcome::kRowsMissing:
      return Result<Picture>(StatusCode::kDamaged, "JPEG: the library delivered too few rows");
  }
  Picture picture;
  picture.pixels = std::move(context.pixels);
  picture.metadata = std::move(context.metadata);
  picture.coding.jpeg = std::move(context.coding);
  picture.warnings = std::move(context.report.warnings);
  picture.filled_in = std::find(picture.warnings.begin(), picture.warnings.end(),
                                kJpegDamagedWarning) != picture.warnings.end();
  return picture;
}

}  // namespace wt

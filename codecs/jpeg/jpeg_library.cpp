/*
 * Connects libjpeg to the codec. The error manager's exit records the message in the
 * JpegErrorReport named by client_data and long-jumps to its recovery point. A progress monitor
 * stops progressive files with too many scans. Source and destination managers read a ByteSource
 * and write a ByteSink in blocks. ReadJpegCoding reads a header's sampling and tables, and the row
 * converters turn delivered samples into blue, green, red. client_data must name the report before
 * any library call that can fail, and JpegLimitScans needs a created decompressor because it
 * allocates from its pool.
 */
#include "codecs/jpeg/jpeg_library.h"

#include <algorithm>
#include <csetjmp>
#include <iterator>
#include <new>
#include <span>

#include <jerror.h>

namespace wt {

// ---- Errors and warnings ----

namespace {

// The formatted message is copied straight into error_text, and the addon code must not collide
// with any of the library's own codes.
static_assert(kJpegMessageLength >= JMSG_LENGTH_MAX);
static_assert(kJpegTooManyScans > JMSG_LASTMSGCODE);

// Indexed by code - kJpegTooManyScans.
const char* const kAddonMessages[] = {
    "Progressive JPEG file holds more than %d scans",
};

// Valid only once client_data holds the operation's report; every callback here that reports
// something reaches it through this.
JpegErrorReport& ReportOf(j_common_ptr object) {
  return *static_cast<JpegErrorReport*>(object->client_data);
}

void WriteNothing(j_common_ptr) {}

// Called from inside the library: nothing may be thrown through it, so a
// warning that finds no memory is dropped. The damaged warning is never
// crowded out by the others.
void AddWarning(JpegErrorReport& report, const char* text, bool damaged) noexcept {
  std::vector<std::string>& warnings = report.warnings;
  // The cap counts the list as it stands and the damaged warning skips it, so the list can reach
  // kJpegMaxWarnings + 1; duplicates are found by comparing text.
  if ((!damaged && warnings.size() >= kJpegMaxWarnings) ||
      std::find(warnings.begin(), warnings.end(), text) != warnings.end()) {
    return;
  }
  try {
    warnings.emplace_back(text);
  } catch (const std::bad_alloc&) {
  }
}

void KeepWarning(j_common_ptr object, int message_level) {
  if (message_level >= 0) return;  // a trace message
  // Counted before any filtering, so num_warnings includes warnings that are never listed.
  ++object->err->num_warnings;
  // A damaged profile costs the profile only, like any damaged metadata,
  // and the picture's own data are whole: nothing to tell.
  if (object->err->msg_code == JWRN_BOGUS_ICC) return;
  if (IsDamagedDataWarning(object->err->msg_code)) {
    AddWarning(ReportOf(object), kJpegDamagedWarning, true);
    return;
  }
  char text[JMSG_LENGTH_MAX];
  (*object->err->format_message)(object, text);
  AddWarning(ReportOf(object), text, false);
}

void CountWarning(j_common_ptr object, int message_level) {
  if (message_level < 0) ++object->err->num_warnings;
}

jpeg_error_mgr* QuietErrors(jpeg_error_mgr* manager) {
  jpeg_std_error(manager);
  manager->error_exit = JpegErrorExit;
  manager->output_message = WriteNothing;
  // With the addon table, format_message turns kJpegTooManyScans into the text above, its %d taken
  // from msg_parm.i[0].
  manager->addon_message_table = kAddonMessages;
  manager->first_addon_message = kJpegTooManyScans;
  manager->last_addon_message = kJpegTooManyScans + static_cast<int>(std::size(kAddonMessages)) - 1;
  return manager;
}

}  // namespace

void JpegErrorExit(j_common_ptr object) {
  JpegErrorReport& report = ReportOf(object);
  report.error_code = object->err->msg_code;
  (*object->err->format_message)(object, report.error_text);
  std::longjmp(report.recovery, 1);
}

jpeg_error_mgr* JpegDecoderErrors(jpeg_error_mgr* manager) {
  QuietErrors(manager);
  manager->emit_message = KeepWarning;
  return manager;
}

jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager) {
  QuietErrors(manager);
  manager->trace_level = -1;
  manager->emit_message = CountWarning;
  return manager;
}

bool IsDamagedDataWarning(int message_code) {
  switch (message_code) {
    case JWRN_JPEG_EOF:           // the file ended: the rest is filled in
    case JWRN_HIT_MARKER:         // a scan's data ended early
    case JWRN_HUFF_BAD_CODE:      // corrupt entropy-coded data
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || \
    defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:        // a restart marker lost: data skipped
    case JWRN_NOT_SEQUENTIAL:     // a scan's parameters do not fit its frame
    case JWRN_BOGUS_PROGRESSION:  // coefficients refined before they were sent
      return true;
    default:
      return false;
  }
}

Status JpegErrorStatus(const JpegErrorReport& report, StatusCode otherwise) {
  // Any code not listed below, a failed read or write included, keeps the caller's choice.
  StatusCode code = otherwise;
  switch (report.error_code) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_COMPONENT_COUNT:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
      code = StatusCode::kUnsupported;
      break;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_OUT_OF_MEMORY:
    case kJpegTooManyScans:
      code = StatusCode::kTooLarge;
      break;
    default:
      break;
  }
  return Status(code, std::string("JPEG: ") + report.error_text);
}

// ---- The scans of a progressive file ----

namespace {

struct ScanMonitor {
  jpeg_progress_mgr library;  // first, so the library's pointer is ours too
  uint64_t budget;
};

void CheckScanCount(j_common_ptr object) {
  // The progress hook sits on the common struct; only a decompressor carries the scan number and
  // the size read here.
  if (!object->is_decompressor) return;
  const auto decompressor = reinterpret_cast<j_decompress_ptr>(object);
  const auto* monitor = reinterpret_cast<const ScanMonitor*>(decompressor->progress);
  // The monitor runs only once the header is read, so the size is known.
  const int limit =
      JpegScanLimit(decompressor->image_width, decompressor->image_height, monitor->budget);
  // input_scan_number counts the scans begun so far, so the error comes as soon as scan limit + 1
  // starts.
  if (decompressor->input_scan_number > limit) {
    // Ended like any library error, with this codec's own message.
    object->err->msg_code = kJpegTooManyScans;
    // Becomes the %d of the addon message; error_exit never returns.
    object->err->msg_parm.i[0] = limit;
    (*object->err->error_exit)(object);
  }
}

}  // namespace

int JpegScanLimit(uint32_t width, uint32_t height, uint64_t budget) {
  // The max keeps a zero side from dividing by zero, and two 32-bit sides cannot overflow 64 bits.
  // Example: a budget of 3,000,000,000 over 1000 × 1000 pixels allows 3000 scans before the clamp
  // to kJpegMinScans..kJpegMaxScans.
  const uint64_t pixels = std::max<uint64_t>(uint64_t{width} * height, 1);
  const uint64_t allowed = budget / pixels;
  return static_cast<int>(std::clamp<uint64_t>(allowed, kJpegMinScans, kJpegMaxScans));
}

void JpegLimitScans(j_decompress_ptr decompressor, uint64_t budget) {
  // The permanent pool lives until the decompressor is destroyed, so the monitor is never freed by
  // hand.
  void* memory = (*decompressor->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(ScanMonitor));
  auto* monitor = static_cast<ScanMonitor*>(memory);
  // Zeroing leaves the counters the library updates, and its other fields, at zero.
  monitor->library = {};
  monitor->library.progress_monitor = CheckScanCount;
  monitor->budget = budget;
  decompressor->progress = &monitor->library;
}

// ---- Reading a ByteSource, writing a ByteSink ----

namespace {

JpegByteReader* ReaderOf(j_decompress_ptr decompressor) {
  return reinterpret_cast<JpegByteReader*>(decompressor->src);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor) {
  JpegByteReader* reader = ReaderOf(decompressor);
  // Size is asked on every call; offset only moves forward by bytes actually delivered.
  const uint64_t size = reader->source->Size();
  if (reader->offset < size) {
    const auto wanted =
        static_cast<size_t>(std::min<uint64_t>(size - reader->offset, kJpegReadBlockBytes));
    // The library is only ever handed bytes that were read: a short read
    // means the file changed under us.
    const std::span<const uint8_t> read =
        reader->source->View(reader->offset, wanted, *reader->block);
    // View may return the source's own memory or fill *block; either way the library reads from
    // that span until the next fill.
    if (read.size() != wanted) {
      // Lets the caller tell a file that shrank apart from other library errors; ERREXIT does not
      // return.
      reader->short_read = true;
      ERREXIT(decompressor, JERR_FILE_READ);
    }
    reader->offset += wanted;
    reader->library.next_input_byte = read.data();
    reader->library.bytes_in_buffer = wanted;
    return TRUE;
  }
  // The warning is one KeepWarning reports as damaged, and a made-up end-of-image marker lets the
  // library finish with the rest filled in. The two bytes live in the reader because the library
  // still points at them after this returns.
  WARNMS(decompressor, JWRN_JPEG_EOF);
  reader->end_of_image[0] = 0xFF;
  reader->end_of_image[1] = JPEG_EOI;
  reader->library.next_input_byte = reader->end_of_image;
  reader->library.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& library = ReaderOf(decompressor)->library;
  auto left = static_cast<size_t>(count);
  // With 100 bytes left in the buffer, a skip of 300 refills once and then moves 200 into the new
  // block; past the end, each refill feeds the two-byte marker again.
  while (left > library.bytes_in_buffer) {
    left -= library.bytes_in_buffer;
    FillInputBuffer(decompressor);
  }
  library.next_input_byte += left;
  library.bytes_in_buffer -= left;
}

}  // namespace

void JpegReadByteSource(j_decompress_ptr decompressor, JpegByteReader* reader,
                        const ByteSource& source, std::vector<uint8_t>* block) {
  *reader = {};
  reader->library.init_source = InitSource;
  reader->library.fill_input_buffer = FillInputBuffer;
  reader->library.skip_input_data = SkipInputData;
  reader->library.resync_to_restart = jpeg_resync_to_restart;
  reader->library.term_source = TermSource;
  reader->source = &source;
  reader->block = block;
  decompressor->src = &reader->library;
}

namespace {

JpegByteWriter* WriterOf(j_compress_ptr compressor) {
  return reinterpret_cast<JpegByteWriter*>(compressor->dest);
}

void InitDestination(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  // Each block starts empty, all kJpegWriteBlockBytes free.
  writer->library.next_output_byte = writer->block;
  writer->library.free_in_buffer = kJpegWriteBlockBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  // The library asks when the whole block is full.
  if (!writer->sink->Write(writer->block, kJpegWriteBlockBytes)) ERREXIT(compressor, JERR_FILE_WRITE);
  InitDestination(compressor);
  return TRUE;
}

void TermDestination(j_compress_ptr compressor) {
  JpegByteWriter* writer = WriterOf(compressor);
  // Only the used part of the last block is written: with 96 bytes still free, block size minus 96
  // go out. jpeg_finish_compress calls this, and nothing is written when used is 0.
  const size_t used = kJpegWriteBlockBytes - writer->library.free_in_buffer;
  if (used != 0 && !writer->sink->Write(writer->block, used)) ERREXIT(compressor, JERR_FILE_WRITE);
}

}  // namespace

// No pointer into the block is set here; InitDestination, which jpeg_start_compress calls, does
// that.
void JpegWriteByteSink(jpeg_compress_struct* compressor, JpegByteWriter* writer, ByteSink& sink) {
  writer->sink = &sink;
  writer->library.init_destination = InitDestination;
  writer->library.empty_output_buffer = EmptyOutputBuffer;
  writer->library.term_destination = TermDestination;
  compressor->dest = &writer->library;
}

// ---- What a header tells of the coding ----

namespace {

JpegCoding::ColourSpace ColourSpaceOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return JpegCoding::ColourSpace::kGrey;
    case JCS_YCbCr:
      return JpegCoding::ColourSpace::kYCbCr;
    case JCS_RGB:
      return JpegCoding::ColourSpace::kRgb;
    case JCS_CMYK:
      return JpegCoding::ColourSpace::kCmyk;
    case JCS_YCCK:
      return JpegCoding::ColourSpace::kYcck;
    default:
      return JpegCoding::ColourSpace::kOther;
  }
}

}  // namespace

JpegCoding ReadJpegCoding(const jpeg_decompress_struct& decompressor) {
  JpegCoding coding;
  coding.colour_space = ColourSpaceOf(decompressor.jpeg_color_space);
  // Only slots some component names are kept, and a named slot with no table defined is left out.
  // A component naming a slot outside the range keeps that number, cut to 8 bits, with no table
  // beside it.
  bool used[NUM_QUANT_TBLS] = {};
  for (int i = 0; i < decompressor.num_components; ++i) {
    const jpeg_component_info& info = decompressor.comp_info[i];
    JpegCoding::Component component;
    component.h_sampling = static_cast<uint8_t>(info.h_samp_factor);
    component.v_sampling = static_cast<uint8_t>(info.v_samp_factor);
    component.quant_table = static_cast<uint8_t>(info.quant_tbl_no);
    coding.components.push_back(component);
    if (info.quant_tbl_no >= 0 && info.quant_tbl_no < NUM_QUANT_TBLS) {
      used[info.quant_tbl_no] = true;
    }
  }
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    const JQUANT_TBL* table = decompressor.quant_tbl_ptrs[slot];
    if (!used[slot] || table == nullptr) continue;
    JpegCoding::QuantTable kept;
    kept.slot = static_cast<uint8_t>(slot);
    std::copy_n(table->quantval, DCTSIZE2, kept.values.begin());
    coding.quant_tables.push_back(kept);
  }
  return coding;
}

// ---- Delivered samples as blue, green, red ----

namespace {

// a × b / 255, rounded, for a, b in 0..255: no ink on either side stays 255,
// so a white margin stays pure white.
inline uint8_t Scale(unsigned a, unsigned b) {
  // Adding 128, then product >> 8, divides by 255 with rounding: 255 × 255 gives 65153, plus 254
  // is 65407, and >> 8 gives 255; a × 0 gives 0.
  const unsigned product = a * b + 128;
  return static_cast<uint8_t>((product + (product >> 8)) >> 8);
}

}  // namespace

void JpegCopyRow(const uint8_t* samples, uint8_t* target, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 3, target += 3) {
    // The library delivers red, green, blue; the target takes them reversed.
    target[0] = samples[2];
    target[1] = samples[1];
    target[2] = samples[0];
  }
}

void JpegCopyAdobeCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 4, target += 3) {
    // Samples are read as inverted ink, 255 meaning none, so each channel is its sample scaled by
    // black: cyan 255 with black 128 gives red 128.
    const unsigned black = samples[3];
    target[0] = Scale(samples[2], black);
    target[1] = Scale(samples[1], black);
    target[2] = Scale(samples[0], black);
  }
}

void JpegCopyPlainCmykRow(const uint8_t* samples, uint8_t* target,
                          uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, samples += 4, target += 3) {
    // Here 255 means full ink, so samples are inverted first: cyan 0 with black 0 gives red 255.
    const unsigned black = 255u - samples[3];
    target[0] = Scale(255u - samples[2], black);
    target[1] = Scale(255u - samples[1], black);
    target[2] = Scale(255u - samples[0], black);
  }
}

}  // namespace wt

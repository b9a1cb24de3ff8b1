#include "codecs/jpeg/jpeg_errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace wt {
namespace {

static_assert(kJpegMessageLength >= JMSG_LENGTH_MAX);
static_assert(kJpegTooManyScans > JMSG_LASTMSGCODE);

// Indexed by code - kJpegTooManyScans.
const char* const kAddonMessages[] = {
    "Progressive JPEG file holds more than %d scans",
};

JpegErrorReport& ReportOf(j_common_ptr object) {
  return *static_cast<JpegErrorReport*>(object->client_data);
}

void WriteNothing(j_common_ptr) {}

// Called from inside the library: nothing may be thrown through it, so a
// warning that finds no memory is dropped. The damaged warning is never
// crowded out by the others.
void AddWarning(JpegErrorReport& report, const char* text, bool damaged) noexcept {
  std::vector<std::string>& warnings = report.warnings;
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

}  // namespace wt

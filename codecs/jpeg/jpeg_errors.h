// How the codec meets libjpeg's errors and warnings.
//
// Every library error is contained: the error exit copies the library's
// formatted message into the operation's JpegErrorReport, which the library
// object's client_data names (set before the object is created), and jumps
// back to the report's recovery point. Nothing is ever written to standard
// error; the caller turns the report into a Status.
//
// The decoder keeps the warnings (the library's notices of negative level)
// for the user, each distinct text once: those that mean pixels were filled
// in (data cut short or corrupt) as kJpegDamagedWarning, any other as the
// library's own text. The encoder ignores them.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <string>
#include <vector>

#include "core/status.h"

struct jpeg_common_struct;
struct jpeg_error_mgr;

namespace wt {

// The warning for a picture whose data the library had to fill in.
inline constexpr char kJpegDamagedWarning[] = "damaged JPEG data; the missing part is filled";

// Room for one formatted library message (the library's JMSG_LENGTH_MAX).
inline constexpr size_t kJpegMessageLength = 200;

// Past this many distinct warnings a picture's further ones are dropped
// (the damaged warning excepted): a damaged file can raise one per marker,
// and a list that long tells the user nothing more.
inline constexpr size_t kJpegMaxWarnings = 8;

// This codec's own message for the library's error exit, above the
// library's codes: a progressive file of more scans than its limit (the
// limit is the message's first number parameter).
inline constexpr int kJpegTooManyScans = 1000;

// What one operation's error manager reports back. Made before the
// recovery point, so that nothing with a destructor is made after it.
struct JpegErrorReport {
  std::jmp_buf recovery{};  // where a library error lands
  int error_code = 0;       // the library's message code of that error
  char error_text[kJpegMessageLength] = {};
  std::vector<std::string> warnings;  // distinct, in the order first raised
};

// Never returns into the library: keeps the message, then long-jumps to the
// report's recovery point.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* object);

// The standard manager with the error exit above, warnings kept in the
// report, and nothing written anywhere.
jpeg_error_mgr* JpegDecoderErrors(jpeg_error_mgr* manager);

// The standard manager with trace level -1, the error exit above, warnings
// counted only, and nothing written anywhere.
jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager);

// True for the warnings that mean the library filled in pixels: the data
// ended early or its entropy-coded part is corrupt.
bool IsDamagedDataWarning(int message_code);

// The report's error as a Status: "JPEG: " and the library's text, with a
// code by the kind of error (a file of a kind not read is kUnsupported, a
// picture beyond a limit kTooLarge); `otherwise` for every other error.
Status JpegErrorStatus(const JpegErrorReport& report, StatusCode otherwise);

}  // namespace wt

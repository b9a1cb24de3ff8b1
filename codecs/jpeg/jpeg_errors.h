// How the codec meets libjpeg's errors and warnings.
//
// Every library error is contained: the error exit jumps back to the recovery
// point of the operation under way, a std::jmp_buf that the library object's
// client_data names (set before the object is created; the library keeps
// it). The decoder's writes nothing; the encoder's first writes the library's
// own line on standard error, as its standard error exit would, and the
// failed save is then reported like any other.
//
// Both count warnings (the library's notices of negative level: corrupt data,
// premature end) in the manager's num_warnings and write nothing at all.
#pragma once

struct jpeg_common_struct;
struct jpeg_error_mgr;

namespace wt {

// Never returns into the library: long-jumps to the recovery point.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* object);

// The warning policy: count, write nothing, go on.
void JpegCountWarning(jpeg_common_struct* object, int message_level);

// The standard manager with the decoder's error exit and warning policy.
jpeg_error_mgr* JpegDecoderErrors(jpeg_error_mgr* manager);

// The standard manager with trace level -1, the warning policy, and an error
// exit that writes the library's message before jumping back.
jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager);

}  // namespace wt

// How the codec meets libjpeg's errors and warnings.
//
// The decoder contains every library error: its error exit writes nothing and
// jumps back to the recovery point of the operation under way, a std::jmp_buf
// that the library object's client_data names (set before the object is
// created; the library keeps it). The encoder keeps the library's standard
// error exit, which writes the message to standard error and ends the process
// with status 1, but first removes the output file's temporary.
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
// exit that abandons the current OutputFile before the standard ending.
jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager);

}  // namespace wt

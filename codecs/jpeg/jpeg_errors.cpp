#include "codecs/jpeg/jpeg_errors.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace wt {
namespace {

void WriteNothing(j_common_ptr) {}

// The library's own line on standard error, then back to the encode's
// recovery point, which fails the save.
[[noreturn]] void JpegEncoderErrorExit(j_common_ptr object) {
  (*object->err->output_message)(object);
  JpegErrorExit(object);
}

}  // namespace

void JpegErrorExit(j_common_ptr object) {
  std::longjmp(*static_cast<std::jmp_buf*>(object->client_data), 1);
}

void JpegCountWarning(j_common_ptr object, int message_level) {
  if (message_level < 0) ++object->err->num_warnings;
}

jpeg_error_mgr* JpegDecoderErrors(jpeg_error_mgr* manager) {
  jpeg_std_error(manager);
  manager->error_exit = JpegErrorExit;
  manager->emit_message = JpegCountWarning;
  manager->output_message = WriteNothing;
  return manager;
}

jpeg_error_mgr* JpegEncoderErrors(jpeg_error_mgr* manager) {
  jpeg_std_error(manager);
  manager->trace_level = -1;
  manager->error_exit = JpegEncoderErrorExit;
  manager->emit_message = JpegCountWarning;
  return manager;
}

}  // namespace wt

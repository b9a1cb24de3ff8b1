#include "codecs/jpeg/jpeg_errors.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image/output_file.h"

namespace wt {
namespace {

void WriteNothing(j_common_ptr) {}

// The library's standard ending (message, destroy, exit status 1), with no
// partial output file left behind.
[[noreturn]] void JpegEncoderErrorExit(j_common_ptr object) {
  if (OutputFile* output = OutputFile::Current()) output->Abandon();
  (*object->err->output_message)(object);
  jpeg_destroy(object);
  std::exit(EXIT_FAILURE);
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

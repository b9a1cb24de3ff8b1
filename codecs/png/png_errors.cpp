/*
 * Installs libpng error handlers that copy the error text into the caller's PngErrorText before
 * jumping to its recovery point, and turns that text into a cause.
 */
#include "codecs/png/png_errors.h"

#include <png.h>

#include <cstdio>

namespace wt {
namespace {

[[noreturn]] void KeepTextAndJump(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  // snprintf cuts the text to fit the array and ends it with a null; a null or empty message is
  // stored as "unknown error".
  std::snprintf(error->text, sizeof error->text, "%s",
                message != nullptr && message[0] != '\0' ? message : "unknown error");
  png_longjmp(png, 1);
}

void DropWarning(png_structp, png_const_charp) {}

}  // namespace

void KeepPngErrors(png_struct_def* png, PngErrorText* error) {
  png_set_error_fn(png, error, KeepTextAndJump, DropWarning);
}

std::string PngCause(const PngErrorText& error) {
  return std::string("PNG: ") + (error.empty() ? "unknown error" : error.text);
}

}  // namespace wt

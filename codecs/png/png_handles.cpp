#include "codecs/png/png_handles.h"

#include <png.h>

#include <new>

namespace wt {
namespace {

// The user never sees libpng's texts; a failure reaches them as the load's or
// the save's own message.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

void PngHandlesDeleter::operator()(PngHandles* handles) const {
  if (handles == nullptr) return;
  if (handles->writing) {
    png_destroy_write_struct(&handles->png, &handles->info);
  } else {
    png_destroy_read_struct(&handles->png, &handles->info, nullptr);
  }
  delete handles;
}

PngHandlesPtr CreatePngReader() {
  PngHandlesPtr handles(new (std::nothrow) PngHandles);
  if (!handles) return nullptr;
  handles->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                        JumpOnError, IgnoreWarning);
  if (handles->png == nullptr) return nullptr;
  handles->info = png_create_info_struct(handles->png);
  if (handles->info == nullptr) return nullptr;
  return handles;
}

PngHandlesPtr CreatePngWriter() {
  PngHandlesPtr handles(new (std::nothrow) PngHandles);
  if (!handles) return nullptr;
  handles->writing = true;
  handles->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                         JumpOnError, IgnoreWarning);
  if (handles->png == nullptr) return nullptr;
  handles->info = png_create_info_struct(handles->png);
  if (handles->info == nullptr) return nullptr;
  return handles;
}

}  // namespace wt

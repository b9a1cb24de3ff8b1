#include "codecs/png/png_handles.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "core/picture_metadata.h"

namespace wt {
namespace {

// libpng's own defaults stop at 1,000,000 pixels a side; the format's limit
// is 2^31 - 1, and the memory limit (PngDecodeFitsMemory) does the rest.
constexpr png_uint_32 kMaxSide = PNG_UINT_31_MAX;

// The largest chunk libpng may take in one allocation: an iCCP chunk holding
// a profile of kMaxIccProfileSize bytes even when stored uncompressed (its
// keyword, the zlib header and check value, and 5 bytes per stored block of
// 64 KiB add 1,372 bytes). The decompressed profile is held to the same
// bound; the texts and suggested palettes that would allocate what their
// length claims are never read (SkipUnreadChunks).
constexpr png_alloc_size_t kMaxChunkBytes = kMaxIccProfileSize + 4096;

// The ancillary chunks whitetrim reads, as libpng's list of 5-byte names.
// Besides these libpng reads the critical chunks and tRNS.
constexpr char kReadAncillaryChunks[] = "cHRM\0eXIf\0gAMA\0iCCP\0pHYs\0sRGB";
constexpr int kReadAncillaryChunkCount = sizeof kReadAncillaryChunks / 5;
static_assert(sizeof kReadAncillaryChunks % 5 == 0);

// The user never sees libpng's texts; a failure reaches them as the load's or
// the save's own message.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Every ancillary chunk not in kReadAncillaryChunks, unknown ones included,
// is skipped unread: its bytes are read past in small pieces and never
// allocated. False when libpng cannot allocate its list.
bool SkipUnreadChunks(png_structp png) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT,
                              reinterpret_cast<png_const_bytep>(kReadAncillaryChunks),
                              kReadAncillaryChunkCount);
  return true;
}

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
  png_set_user_limits(handles->png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(handles->png, kMaxChunkBytes);
  if (!SkipUnreadChunks(handles->png)) return nullptr;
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
  png_set_user_limits(handles->png, kMaxSide, kMaxSide);
  return handles;
}

}  // namespace wt

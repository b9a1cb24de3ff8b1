#include "codecs/png/png_library.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "core/picture_metadata.h"

namespace wt {
namespace {

// libpng's own defaults stop at 1,000,000 pixels a side; the format's limit
// is 2^31 - 1, and the memory limit (PngReadFitsMemory) does the rest.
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

[[noreturn]] void KeepTextAndJump(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s",
                message != nullptr && message[0] != '\0' ? message : "unknown error");
  png_longjmp(png, 1);
}

void DropWarning(png_structp, png_const_charp) {}

// libpng's row as read and the row before it, each a filter byte and the
// file's samples, with the few bytes libpng pads each with.
constexpr uint64_t kLibpngRows = 2;
constexpr uint64_t kLibpngRowPadding = 128;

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

std::string PngCause(const PngErrorText& error) {
  return std::string("PNG: ") + (error.empty() ? "unknown error" : error.text);
}

void PngHandlesDeleter::operator()(PngHandles* handles) const {
  if (handles == nullptr) return;
  if (handles->writing) {
    png_destroy_write_struct(&handles->png, &handles->info);
  } else {
    png_destroy_read_struct(&handles->png, &handles->info, nullptr);
  }
  delete handles;
}

PngHandlesPtr CreatePngReader(PngErrorText* error) {
  PngHandlesPtr handles(new (std::nothrow) PngHandles);
  if (!handles) return nullptr;
  handles->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error,
                                        KeepTextAndJump, DropWarning);
  if (handles->png == nullptr) return nullptr;
  handles->info = png_create_info_struct(handles->png);
  if (handles->info == nullptr) return nullptr;
  png_set_user_limits(handles->png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(handles->png, kMaxChunkBytes);
  if (!SkipUnreadChunks(handles->png)) return nullptr;
  return handles;
}

PngHandlesPtr CreatePngWriter(PngErrorText* error) {
  PngHandlesPtr handles(new (std::nothrow) PngHandles);
  if (!handles) return nullptr;
  handles->writing = true;
  handles->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error,
                                         KeepTextAndJump, DropWarning);
  if (handles->png == nullptr) return nullptr;
  handles->info = png_create_info_struct(handles->png);
  if (handles->info == nullptr) return nullptr;
  png_set_user_limits(handles->png, kMaxSide, kMaxSide);
  return handles;
}

bool PngReadFitsMemory(uint32_t width, uint32_t height, PixelLayout layout, const Limits& limits) {
  if (!PictureFitsMemory(width, height, layout.BitsPerPixel(), limits)) return false;
  // Neither sum can overflow: the need is at most the limit, and a row of
  // width below 2^32 holds at most 2^35 bytes.
  const uint64_t need = PictureMemoryNeed(width, height, layout.BitsPerPixel()) +
                        kLibpngRows * (1 + RowBytes(width, layout) + kLibpngRowPadding);
  return need <= limits.pixel_memory;
}

}  // namespace wt

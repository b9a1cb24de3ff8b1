/*
 * Reads a bitmap slot out as 24-bit bottom-up rows and hands them to the BMP writer or to the
 * registered encoder of the format.
 */
#include "image/image_saving.h"

#include "codecs/bmp/bmp_writer.h"
#include "image/bitmap_services.h"
#include "image/image_decoder.h"
#include "image/image_table.h"
#include "image/pixel_memory.h"

namespace wt {

int SaveImageFile(ObjectNumber slot, const char* path, FormatId format,
                  uint32_t flags) {
  const ImageRecord* record = TheImageTable().FindObject(slot);
  if (record == nullptr || path == nullptr || !IsBitmap(record->handle.get())) {
    return 0;
  }
  const auto& bitmap = static_cast<const Bitmap&>(*record->handle);
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  // This is the stride the encoder contract requires; for example, width 5 gives 15 + 1 = 16
  // bytes.
  const size_t stride = DecodeStride(static_cast<uint32_t>(width), 24);
  // A bitmap selected into a context is refused before any memory is allocated.
  if (bitmap.SelectedIn() != nullptr) return 0;
  const uint8_t* rows = nullptr;
  PixelBuffer buffer;
  if (bitmap.BitsPerPixel() == 24 && bitmap.Order() == RowOrder::kBottomUp &&
      bitmap.Stride() == stride && bitmap.HasSpareRow()) {
    // Already an encode buffer, spare row included: hand it over as it is.
    rows = bitmap.Pixels();
  } else {
    // One row more than the height is allocated, matching the spare row that the direct path
    // requires.
    buffer = AllocatePixels(stride * (static_cast<size_t>(height) + 1));
    if (!buffer) return 0;
    // A short read fails the save, so a partial picture is never written.
    if (ReadRowsBottomUp24(bitmap, buffer.get(), stride, height) != height) return 0;
    rows = buffer.get();
  }
  if (format == kBmpFormat) {
    // The BMP writer takes only the resolution from the picture's metadata.
    return WriteBmpFile(path, rows, width, height, stride, record->metadata.resolution);
  }
  return DispatchEncoder(path, rows, format, width, height, stride, flags, record->metadata);
}

}  // namespace wt

/*
 * Owns the process-wide image table, created on first use, and the single image draw target.
 * Records are filled from the image's own description. Results are reported as the record's number
 * for AnySlot and as the image handle's address otherwise. The draw target holds one memory
 * context with a slot's bitmap selected. Starting a new target or releasing the current one
 * deletes that context, which lets the bitmap go.
 */
#include "image/image_table.h"

#include "image/bitmap_services.h"
#include "image/draw_target.h"

namespace wt {
namespace {

constexpr int32_t kGrowthStep = 16;

struct ImageTargetRecord {
  std::unique_ptr<MemoryDC> device_context;
  DrawTarget target;
};

std::unique_ptr<ImageTable> g_images;
ImageTargetRecord g_image_target;

}  // namespace

void InitImageStore() {
  // Resetting the target record deletes any live context before the table is replaced.
  g_image_target = ImageTargetRecord{};
  // ReleaseImage is handed to the table as its release callback.
  g_images = std::make_unique<ImageTable>(kGrowthStep, &ReleaseImage);
}

ImageTable& TheImageTable() {
  // Creating the table lazily lets every accessor work before any explicit initialisation.
  if (!g_images) InitImageStore();
  return *g_images;
}

void FillImageRecord(ImageRecord& record, std::unique_ptr<Image> image,
                     uint8_t flags) {
  const BitmapDescription d = image->Describe();
  record.handle = std::move(image);
  record.width = d.width;
  record.height = d.height;
  record.depth = static_cast<uint8_t>(d.bits_per_pixel);
  record.flags = flags;
  // Metadata starts empty; loaders assign theirs after this call.
  record.metadata = {};
}

ObjectNumber ResultNumber(ObjectNumber slot, const ImageRecord& record) {
  if (slot == AnySlot) return ImageTable::NumberOf(&record);
  // A named slot reports the image handle's address as its number, not the slot number.
  return reinterpret_cast<ObjectNumber>(record.handle.get());
}

void ReleaseImage(ObjectNumber slot) {
  // AnySlot names no record, so there is nothing to release.
  if (slot == AnySlot) return;
  ImageRecord* record = TheImageTable().FindObject(slot);
  if (record == nullptr) return;
  // The image is destroyed before its record is freed.
  record->handle.reset();
  TheImageTable().FreeObject(slot);
}

void ReleaseAllImages() {
  ImageTable& table = TheImageTable();
  // Walks the table from its start, releasing each record that NextObject reports.
  table.RewindObjects();
  ObjectNumber number = 0;
  while (table.NextObject(&number) != nullptr) ReleaseImage(number);
}

int32_t ImageWidthOf(ObjectNumber slot) {
  const ImageRecord* record = TheImageTable().FindObject(slot);
  return record ? record->width : 0;
}

int32_t ImageHeightOf(ObjectNumber slot) {
  const ImageRecord* record = TheImageTable().FindObject(slot);
  return record ? record->height : 0;
}

Image* ImageHandleOf(ObjectNumber slot) {
  ImageRecord* record = TheImageTable().FindObject(slot);
  return record ? record->handle.get() : nullptr;
}

bool CarryImageMetadata(ObjectNumber from, ObjectNumber to) {
  const ImageRecord* source = TheImageTable().FindObject(from);
  ImageRecord* target = TheImageTable().FindObject(to);
  if (source == nullptr || target == nullptr) return false;
  // Copying a record onto itself is skipped but still reports success.
  if (source != target) target->metadata = source->metadata;
  return true;
}

ObjectNumber CreateBlankImage(ObjectNumber slot, int32_t width, int32_t height,
                              int depth) {
  ImageRecord* record = TheImageTable().ClaimObject(slot);
  if (record == nullptr) return 0;
  // kDisplayDepth asks for a display-compatible bitmap; any other depth makes a bottom-up
  // device-independent bitmap of that depth.
  const bool display = depth == kDisplayDepth;
  std::unique_ptr<Bitmap> bitmap =
      display ? Bitmap::CreateDisplayCompatible(width, height)
              : Bitmap::CreateDib(width, height, depth, RowOrder::kBottomUp);
  if (!bitmap) {
    // A record claimed for AnySlot is given back when no bitmap could be made.
    if (slot == AnySlot) TheImageTable().FreeObject(ImageTable::NumberOf(record));
    return 0;
  }
  // New bitmaps come zero-filled, and zero is black in every format (a
  // paletted bitmap's palette is all black too): the picture is black
  // already, and filling it again would only touch every page twice.
  FillImageRecord(*record, std::move(bitmap),
                  display ? static_cast<uint8_t>(DisplayBitmapFlag) : 0);
  return ResultNumber(slot, *record);
}

DrawTarget* ImageDrawTarget(ObjectNumber slot) {
  // The previous target's context is deleted first, even when this call then fails.
  ReleaseImageTarget();
  ImageRecord* record = TheImageTable().FindObject(slot);
  if (record == nullptr) return nullptr;
  auto dc = std::make_unique<MemoryDC>();
  // Select fails for a vacant handle, an icon, or a bitmap held by another context; the new
  // context is then discarded.
  if (!dc->Select(record->handle.get())) return nullptr;
  g_image_target.device_context = std::move(dc);
  // EndDrawing calls release, which deletes the context and so frees the bitmap for selection
  // elsewhere.
  g_image_target.target = DrawTarget{ImageTarget, nullptr,
                                     g_image_target.device_context.get(),
                                     &ReleaseImageTarget};
  return &g_image_target.target;
}

void ReleaseImageTarget() { g_image_target.device_context.reset(); }

}  // namespace wt

// The numbered table of images.
//
// A caller names an image by a slot number of its own (the trim driver uses
// 0 and 1) or passes AnySlot and gets a number the store made up. The table
// owns every image in it: an image lives until its slot is released, claimed
// again (any load or create into the slot), or ReleaseAllImages runs.
#pragma once

#include <cstdint>
#include <memory>

#include "image/bitmap.h"
#include "image/object_table.h"
#include "image/picture_metadata.h"

namespace wt {

// Set in ImageRecord::flags for a display-compatible image.
inline constexpr uint32_t DisplayBitmapFlag = 0x80;
// CreateBlankImage's depth for a display-compatible image.
inline constexpr int kDisplayDepth = 128;

struct ImageRecord {
  std::unique_ptr<Image> handle;  // non-null = occupied
  int32_t width = 0;
  int32_t height = 0;
  uint8_t depth = 0;  // bits per pixel (of the colour bitmap for an icon)
  uint8_t flags = 0;  // low byte of the load flags, or DisplayBitmapFlag
  // What the loaded picture carries beside its pixels; empty for a created
  // image until CarryImageMetadata gives it some.
  PictureMetadata metadata;
};
inline bool Occupied(const ImageRecord& record) { return record.handle != nullptr; }

using ImageTable = ObjectTable<ImageRecord>;

// Makes the image table (16 slots, growth step 16, ReleaseImage as release
// operation) and the image drawing target's record, dropping any earlier
// table with its images.
void InitImageStore();
ImageTable& TheImageTable();

// Fills a claimed record from the image's own description.
void FillImageRecord(ImageRecord& record, std::unique_ptr<Image> image,
                     uint8_t flags);
// The value a load or create yields: the record's number for AnySlot, else
// the image's handle as a number.
ObjectNumber ResultNumber(ObjectNumber slot, const ImageRecord& record);

void ReleaseImage(ObjectNumber slot);
// Slots in ascending order, then list images from the oldest to the newest.
void ReleaseAllImages();

int32_t ImageWidthOf(ObjectNumber slot);   // 0 for a vacant slot
int32_t ImageHeightOf(ObjectNumber slot);  // 0 for a vacant slot
Image* ImageHandleOf(ObjectNumber slot);   // null for a vacant slot

// Gives the image in slot `to` the metadata of the image in slot `from`
// (the trim's copy keeps the source's resolution, profile and orientation).
// False, changing nothing, when either slot is vacant.
bool CarryImageMetadata(ObjectNumber from, ObjectNumber to);

// A black image of the given size: display-compatible for depth 128 (flags
// DisplayBitmapFlag), otherwise a bottom-up device-independent bitmap of that
// depth (flags 0). Any image already in the slot is released first, even if
// the creation then fails. Yields the image's handle as a number, or for
// AnySlot the new record's number; 0 on failure.
ObjectNumber CreateBlankImage(ObjectNumber slot, int32_t width, int32_t height,
                              int depth = kDisplayDepth);

}  // namespace wt

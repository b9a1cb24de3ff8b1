/*
 * Reads pixels of a view in any layout as 0xAABBGGRR, tells whether a view can be transparent,
 * cuts parts out of views and allocates bitmaps. Part records in first_bit where a packed part
 * starts in its first byte, and SampleAt adds that offset to every sample position, so a part
 * reads the same pixels as the whole.
 */
#include "core/bitmap.h"

#include <limits>

namespace wt {
namespace {

// Sample `index` of a row (counting every channel of every pixel before
// it), at the layout's depth, from a row whose first pixel starts
// `first_bit` bits into its first byte.
unsigned SampleAt(const uint8_t* row, size_t index, int depth, unsigned first_bit) {
  // These depths ignore first_bit; Part leaves it 0 for them, as whole pixels fill whole bytes.
  if (depth == 8) return row[index];
  if (depth == 16) return (unsigned{row[2 * index]} << 8) | row[2 * index + 1];
  const size_t bit = first_bit + index * static_cast<size_t>(depth);
  // At depth 2 with first_bit 6: index 0 is bit 6, shift 0, the low two bits of byte 0; index 1 is
  // bit 8, shift 6, the top two bits of byte 1.
  const unsigned shift = 8 - static_cast<unsigned>(depth) - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

}  // namespace

bool BitmapView::MayBeTransparent() const {
  // Any entry with alpha below 255 counts, used or not; an index past the palette shows opaque
  // kMissingEntry.
  if (layout.HasAlpha() || key) return true;
  if (layout.channels != Channels::kPalette) return false;
  for (const Rgba entry : palette) {
    if (AlphaOf(entry) != 255) return true;
  }
  return false;
}

Rgba BitmapView::PixelAt(int32_t x, int32_t y) const {
  const uint8_t* row = Row(y);
  const int depth = layout.depth;
  const size_t first = static_cast<size_t>(x) * static_cast<size_t>(layout.ChannelCount());
  const auto sample = [&](size_t c) { return SampleAt(row, first + c, depth, first_bit); };
  // The key is matched against raw samples at the layout's depth, before SampleTo8; a grey sample
  // must equal all three fields.
  const auto keyed = [&](unsigned r, unsigned g, unsigned b) {
    return key && key->red == r && key->green == g && key->blue == b;
  };
  switch (layout.channels) {
    case Channels::kGrey: {
      const unsigned v = sample(0);
      const uint8_t g = SampleTo8(v, depth);
      return MakeRgba(g, g, g, keyed(v, v, v) ? 0 : 255);
    }
    case Channels::kGreyAlpha: {
      const uint8_t g = SampleTo8(sample(0), depth);
      return MakeRgba(g, g, g, SampleTo8(sample(1), depth));
    }
    case Channels::kBgr: {
      const unsigned b = sample(0), g = sample(1), r = sample(2);
      return MakeRgba(SampleTo8(r, depth), SampleTo8(g, depth), SampleTo8(b, depth),
                      keyed(r, g, b) ? 0 : 255);
    }
    case Channels::kBgra:
      return MakeRgba(SampleTo8(sample(2), depth), SampleTo8(sample(1), depth),
                      SampleTo8(sample(0), depth), SampleTo8(sample(3), depth));
    case Channels::kPalette: {
      const unsigned index = sample(0);
      return index < palette.size() ? palette[index] : kMissingEntry;
    }
  }
  return kMissingEntry;
}

BitmapView BitmapView::Part(const Rect& rect) const {
  BitmapView part = *this;
  // A 1-bit view with first_bit 0 and left 3 gives bit 3: pixels stays on the row's first byte and
  // first_bit becomes 3.
  const size_t bit = first_bit + static_cast<size_t>(rect.left) *
                                     static_cast<size_t>(layout.BitsPerPixel());
  part.pixels = Row(rect.top) + bit / 8;
  part.first_bit = static_cast<uint8_t>(bit % 8);
  part.width = rect.width;
  part.height = rect.height;
  return part;
}

Bitmap Bitmap::Create(int32_t width, int32_t height, PixelLayout layout,
                      const PixelPages& pages) {
  Bitmap bitmap;
  if (width <= 0 || height <= 0 || !layout.IsValid()) return bitmap;
  const size_t stride = BitmapStride(static_cast<uint32_t>(width), layout);
  // Rejects a stride × height that would overflow size_t.
  if (static_cast<size_t>(height) > std::numeric_limits<size_t>::max() / stride) return bitmap;
  bitmap.pixels_ = AllocatePixels(stride * static_cast<size_t>(height), pages);
  if (!bitmap.pixels_) return bitmap;
  // Sizes are set only once memory is had, so a failed Create stays empty.
  bitmap.width_ = width;
  bitmap.height_ = height;
  bitmap.stride_ = stride;
  bitmap.layout_ = layout;
  return bitmap;
}

}  // namespace wt

// A memory drawing context: the one place a bitmap is read and drawn on.
//
// A context holds at most one selected bitmap, and a bitmap is selected into
// at most one context at a time; selecting a bitmap that another context
// holds fails. The context lets its bitmap go when it is destroyed. Icons
// cannot be selected. The context also remembers the brush, pen, text colour
// and text alignment that drawing sets on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bitmap.h"

namespace wt {

struct Brush {
  Colour colour = 0;
};
struct Pen {
  Colour colour = 0;
  int width = 0;
};

class MemoryDC {
 public:
  MemoryDC() = default;
  ~MemoryDC();
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;

  // Selects the image, letting the previous bitmap go. Fails, leaving the
  // context as it was, for null, an icon or a bitmap selected elsewhere.
  [[nodiscard]] bool Select(Image* image);
  void Deselect();
  Bitmap* Selected() const { return bitmap_; }

  // The selected bitmap's geometry, copied at selection so that a pixel read
  // goes straight to memory. Sides are 0 when nothing is selected;
  // bytes_per_pixel is 3 or 4 for direct colours and 0 for bitmaps whose
  // colours need their palette or masks.
  struct ReadView {
    const uint8_t* top_row = nullptr;
    ptrdiff_t row_step = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_pixel = 0;
  };
  const ReadView& View() const { return view_; }
  // Keeps *mirror equal to View() from now on, until the next call; the one
  // mirrored before is cleared. Null stops mirroring. The drawing layer reads
  // its target's pixels through such a copy, at a fixed address, which lets
  // the compiler keep it in registers across a scan.
  void MirrorViewTo(ReadView* mirror);

  const Brush* SelectBrush(const Brush* brush);  // gives back the previous one
  const Pen* SelectPen(const Pen* pen);
  void SetTextColour(Colour colour) { text_colour_ = colour; }
  Colour TextColour() const { return text_colour_; }
  void SetUpdatesCurrentPosition(bool on) { updates_position_ = on; }
  bool UpdatesCurrentPosition() const { return updates_position_; }

 private:
  Bitmap* bitmap_ = nullptr;
  void SetView(const ReadView& view);

  ReadView view_;
  ReadView* mirror_ = nullptr;
  const Brush* brush_ = nullptr;
  const Pen* pen_ = nullptr;
  Colour text_colour_ = 0;
  bool updates_position_ = false;
};

}  // namespace wt

#include "codecs/bmp/bmp_rle.h"

#include <string>
#include <utility>

namespace wt {
namespace {

// Escape codes that follow a zero count.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfPicture = 1;
constexpr uint8_t kDelta = 2;

class RleCanvas {
 public:
  RleCanvas(Bitmap& bitmap, uint32_t colours)
      : bitmap_(bitmap),
        colours_(colours),
        width_(static_cast<uint32_t>(bitmap.width())),
        height_(static_cast<uint32_t>(bitmap.height())),
        nibbles_(bitmap.layout().depth == 4) {}

  // Room for `count` more pixels on the current row.
  bool Fits(uint32_t count) const { return y_ < height_ && count <= width_ - x_; }

  // Writes the next pixel of the current row; the caller checked Fits.
  bool Put(uint32_t index) {
    if (index >= colours_) return false;
    // The data's rows run from the bottom of the picture.
    uint8_t* row = bitmap_.Row(static_cast<int32_t>(height_ - 1 - y_));
    if (nibbles_) {
      const int shift = (x_ & 1) ? 0 : 4;
      row[x_ >> 1] = static_cast<uint8_t>(row[x_ >> 1] | (index << shift));
    } else {
      row[x_] = static_cast<uint8_t>(index);
    }
    ++x_;
    return true;
  }

  bool EndLine() {
    if (y_ >= height_) return false;
    x_ = 0;
    ++y_;
    return true;
  }

  bool Move(uint32_t dx, uint32_t dy) {
    if (dx > width_ - x_ || dy > height_ - y_) return false;
    x_ += dx;
    y_ += dy;
    return true;
  }

  // Every row was reached: data may end without an end-of-picture code.
  bool Complete() const {
    return y_ >= height_ || (y_ + 1 == height_ && x_ == width_);
  }

  bool Nibbles() const { return nibbles_; }

 private:
  Bitmap& bitmap_;
  uint32_t colours_;
  uint32_t width_;
  uint32_t height_;
  bool nibbles_;
  uint32_t x_ = 0;
  uint32_t y_ = 0;  // from the bottom
};

// The index of pixel k of a run or of literal bytes.
uint32_t IndexAt(const uint8_t* bytes, uint32_t k, bool nibbles) {
  if (!nibbles) return bytes[k];
  return (k & 1) ? bytes[k >> 1] & 0x0F : bytes[k >> 1] >> 4;
}

Status Damaged(std::string cause) { return {StatusCode::kDamaged, std::move(cause)}; }

}  // namespace

Status DecodeRle(std::span<const uint8_t> data, uint32_t colours, Bitmap& bitmap) {
  const int bits = bitmap.layout().depth;
  if ((bits != 8 && bits != 4) || bitmap.layout().channels != Channels::kPalette) {
    return Damaged("run-length data for a " + std::to_string(bits) + "-bit bitmap");
  }
  RleCanvas canvas(bitmap, colours);
  const Status past_palette =
      Damaged("a pixel indexes past the palette's " + std::to_string(colours) + " colours");
  size_t at = 0;
  while (data.size() - at >= 2) {
    const uint8_t count = data[at];
    const uint8_t code = data[at + 1];
    at += 2;
    if (count > 0) {
      // A run: `count` pixels of one byte (RLE4: its two nibbles in turn).
      if (!canvas.Fits(count)) return Damaged("a run leaves the picture");
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index =
            canvas.Nibbles() ? ((k & 1) ? code & 0x0F : code >> 4) : code;
        if (!canvas.Put(index)) return past_palette;
      }
      continue;
    }
    switch (code) {
      case kEndOfLine:
        if (!canvas.EndLine()) return Damaged("an end of line past the top row");
        break;
      case kEndOfPicture:
        return Status::Ok();
      case kDelta:
        if (data.size() - at < 2) return Damaged("run-length data cut short");
        if (!canvas.Move(data[at], data[at + 1])) return Damaged("a delta leaves the picture");
        at += 2;
        break;
      default: {
        // Literal pixels, padded to a whole number of 16-bit words.
        const size_t bytes = canvas.Nibbles() ? (code + 1u) / 2 : code;
        if (data.size() - at < bytes) return Damaged("run-length data cut short");
        if (!canvas.Fits(code)) return Damaged("literal pixels leave the picture");
        for (uint32_t k = 0; k < code; ++k) {
          if (!canvas.Put(IndexAt(&data[at], k, canvas.Nibbles()))) return past_palette;
        }
        at += bytes + (bytes & 1);
        if (at > data.size()) at = data.size();
        break;
      }
    }
  }
  if (!canvas.Complete()) return Damaged("run-length data ends before the picture");
  return Status::Ok();
}

}  // namespace wt

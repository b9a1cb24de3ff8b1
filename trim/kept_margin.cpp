/*
 * Grows a box by the kept margin, clipped to the picture, with a negative margin counted as zero.
 * For example, left 3, width 10, margin 5 and picture width 16 give left 0, right min(16, 18) =
 * 16, width 16.
 */
#include "trim/kept_margin.h"

#include <algorithm>

namespace wt {

Rect WithKeptMargin(const Rect& box, int32_t margin, int32_t width, int32_t height) {
  // In 64 bits: a margin near INT32_MAX must not wrap round.
  const int64_t kept = std::max<int64_t>(margin, 0);
  const int64_t left = std::max<int64_t>(0, box.left - kept);
  const int64_t top = std::max<int64_t>(0, box.top - kept);
  const int64_t right = std::min<int64_t>(width, int64_t{box.left} + box.width + kept);
  const int64_t bottom = std::min<int64_t>(height, int64_t{box.top} + box.height + kept);
  return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
              static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

}  // namespace wt

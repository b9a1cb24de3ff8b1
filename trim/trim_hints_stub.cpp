// Placeholders until the rules are built.
#include "trim/auto_background.h"
#include "trim/kept_margin.h"
#include "trim/near_white_hint.h"

namespace wt {

MarginRule AutoMarginRule(const BitmapView& picture, uint8_t tolerance) {
  (void)picture;
  // Any picture gets a white background with the caller's tolerance.
  return MarginRule{MarginRule::Kind::kColour, kWhite, tolerance};
}

Rect WithKeptMargin(const Rect& box, int32_t margin, int32_t width, int32_t height) {
  (void)margin;
  (void)width;
  (void)height;
  // The box comes back as given.
  return box;
}

std::optional<uint8_t> NearWhiteTolerance(const BitmapView& picture) {
  (void)picture;
  // No picture gets a hint.
  return std::nullopt;
}

}  // namespace wt

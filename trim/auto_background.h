// The margin rule a picture's own corners suggest.
#pragma once

#include "core/bitmap.h"
#include "trim/margin_rule.h"

namespace wt {

// The background shared by most of the four corner pixels within the
// tolerance (top-left first on a tie), alpha included: kTransparent when
// those corners are transparent, else kColour with their colour. The
// tolerance is the rule's. An empty view gives the default rule with it.
MarginRule AutoMarginRule(const BitmapView& picture, uint8_t tolerance);

}  // namespace wt

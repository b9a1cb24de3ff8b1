// The margin rule a picture's own corners suggest.
#pragma once

#include "core/bitmap.h"
#include "trim/margin_rule.h"

namespace wt {

// The background shared by most of the four corner pixels within the
// tolerance (top-left first on a tie), alpha included: kTransparent when
// those corners are transparent, else kColour with their colour. The
// tolerance is the rule's. An empty view gives the default rule with it.
//
// Precisely: a corner is transparent when its alpha is below 255 and at
// most the tolerance (a picture without alpha has none). Each corner
// suggests a rule: kTransparent when it is transparent, else kColour with
// its stored colour (an opaque corner's colour as it shows; for a partly
// transparent one the only background over which it shows as itself, so
// that it is margin by its own rule). A corner shares another's background
// when both are transparent, or neither is and it is margin by the other's
// colour rule. The rule chosen is that of the corner the most corners share
// (itself included), the first of top-left, top-right, bottom-left,
// bottom-right on a tie.
MarginRule AutoMarginRule(const BitmapView& picture, uint8_t tolerance);

}  // namespace wt

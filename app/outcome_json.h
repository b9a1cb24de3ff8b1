// A picture's outcome as one line of JSON, for --print=json.
#pragma once

#include <string>
#include <string_view>

#include "app/trim_driver.h"

namespace wt {

// The text as a JSON string, quotes included. Well-formed UTF-8 is copied,
// but for the quote, the backslash and the controls (C0, DEL and C1), which
// are escaped; a byte outside well-formed UTF-8 becomes \udcXX, the lone
// surrogate that Python's surrogateescape (os.fsencode) turns back into the
// byte, so no name is changed or made ambiguous.
std::string JsonString(std::string_view text);

// {"path": ..., "width": W0, "height": H0, "box": {"x","y","width","height"},
//  "removed": {"top","right","bottom","left"}, "output": PATH or null,
//  "outcome": "written" | "not written" | "skipped" | "error",
//  "changed": true or false, "error": "TEXT (CAUSE)" (only on error)};
// the size, box, removed and changed are null for a picture not measured.
// No line break at the end.
std::string OutcomeJsonLine(const std::string& path, const PictureOutcome& outcome);

}  // namespace wt

// What the command line asks of every picture of a run: one value, handed
// to each trim, so pictures on other threads or processes share nothing.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/codecs.h"
#include "trim/margin_rule.h"

namespace wt {

// Where a picture's trimmed form goes.
enum class OutputPlace : uint8_t {
  kBeside,    // DIR/~NAME beside the picture (the default)
  kFolder,    // FOLDER/~NAME (-o)
  kInPlace,   // over the picture itself (--in-place)
};

struct TrimSettings {
  // The margin rule, unless `auto_background` takes it from each picture's
  // corners (with the rule's tolerance).
  MarginRule rule;
  bool auto_background = false;
  // Pixels of margin kept on each side of the box, where the picture has
  // them.
  int32_t kept_margin = 0;
  OutputPlace output_place = OutputPlace::kBeside;
  std::string output_folder;  // kFolder only
  // Decode and measure only: no file is made, not even a temporary
  // (--dry-run, --check).
  bool write_nothing = false;
  // A JPEG written from a JPEG is cut from its coded data, not re-encoded.
  bool lossless = false;
  // How hard PNG outputs are compressed (--effort).
  CompressionEffort effort = CompressionEffort::kNormal;

  // The rule of a run without options: exact white. Only it gets the hint
  // about a near-white margin.
  bool UsesDefaultRule() const { return !auto_background && rule == MarginRule{}; }
};

}  // namespace wt

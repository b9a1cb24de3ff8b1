// The pictures of one command line, trimmed and reported in argument order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/report_settings.h"
#include "app/trim_driver.h"
#include "app/trim_settings.h"
#include "core/limits.h"

namespace wt {

// Trims every picture with the settings and reports each through an
// OutcomeReport, in the order given; yields the exit status. The pictures
// run on a pool of threads, one a core, shared with the work inside each
// picture (so a single large picture uses every core, a batch one picture
// a core), each picture within an equal share of the limits' pixel memory;
// the messages, the summary box and the status are those of a run one
// after the other. A picture named twice, or that is the output
// of another one named, is skipped with a note; a picture whose output is
// another's is refused (PlanBatch). With several pictures and standard error on
// a terminal, a progress line shows how far the batch is.
int TrimPictureBatch(const std::vector<std::string>& paths, const TrimSettings& settings,
                     const ReportSettings& report_settings, const Limits& limits);

// What a run does with each picture it names, decided before any is
// trimmed. Files are compared as the system knows them, not as spelt
// (device and number; on Windows, names regardless of case).
struct PictureRole {
  enum class Kind : uint8_t {
    kTrim,          // trimmed
    kNamedBefore,   // the same file as picture `other`, named earlier: skipped
    kOutputOf,      // the output of picture `other`: skipped (only where outputs are written)
    kSameOutputAs,  // written to the same file as picture `other`, named earlier: refused
  };
  Kind kind = Kind::kTrim;
  size_t other = 0;
  bool operator==(const PictureRole&) const = default;
};
std::vector<PictureRole> PlanBatch(const std::vector<std::string>& paths,
                                   const TrimSettings& settings);

// The limits of each picture when `parallel` run at once.
Limits ShareOfLimits(const Limits& limits, unsigned parallel);

}  // namespace wt

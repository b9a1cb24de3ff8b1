// The pictures of one command line, trimmed and reported in argument order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/report_settings.h"
#include "app/trim_driver.h"
#include "app/trim_settings.h"
#include "core/limits.h"

namespace wt {

// Trims every picture with the settings and reports each through an
// OutcomeReport, in the order given; yields the exit status. Several run at
// once where the system allows (up to one per core: in a process each on
// POSIX, so that a crash inside a codec library fails one picture only; on
// threads on Windows), each within an equal share of the limits' pixel
// memory; the messages, the summary box and the status are those of a run
// one after the other. A picture whose process is killed or crashes fails
// with "ended by signal N". A picture that is the output of another one
// named is skipped with a note. With several pictures and standard error on
// a terminal, a progress line shows how far the batch is.
int TrimPictureBatch(const std::vector<std::string>& paths, const TrimSettings& settings,
                     const ReportSettings& report_settings, const Limits& limits);

// For each picture, the index of another picture of the list whose output
// (OutputPathOf) it is, or kNotAnOutput. Paths are compared as written.
inline constexpr size_t kNotAnOutput = static_cast<size_t>(-1);
std::vector<size_t> OutputsAmong(const std::vector<std::string>& paths,
                                 const TrimSettings& settings);

// The limits of each picture when `parallel` run at once.
Limits ShareOfLimits(const Limits& limits, unsigned parallel);

// A picture's outcome as the bytes that carry it from its process, and back.
std::string EncodeOutcome(const PictureOutcome& outcome);
PictureOutcome DecodeOutcome(const std::string& bytes);

}  // namespace wt

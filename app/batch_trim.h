// The pictures of one command line, trimmed and reported in argument order.
#pragma once

#include <string>
#include <vector>

#include "app/trim_driver.h"

namespace wt {

// Trims every picture and reports each through an OutcomeReport, in the
// order given; yields the exit status. Where the system allows, several run
// at once, each in a process of its own (up to one per core), and each of
// those gets an equal share of the picture memory limit; the messages, the
// summary box and the status are those of a run one after the other. A
// picture whose process is killed or crashes fails with "ended by signal N".
// With several pictures and standard error on a terminal, a progress line
// shows how far the batch is.
int TrimPictureBatch(const std::vector<std::string>& paths);

// A picture's outcome as the bytes that carry it from its process, and back.
std::string EncodeOutcome(const PictureOutcome& outcome);
PictureOutcome DecodeOutcome(const std::string& bytes);

}  // namespace wt

// The trim of one picture: load, find the box, write the box beside it.
#pragma once

#include <string>
#include <vector>

#include "core/limits.h"

namespace wt {

// Exit statuses.
inline constexpr int kExitDone = 0;   // every picture written, or dialog cancelled
inline constexpr int kExitError = 1;  // after any "error" message
inline constexpr int kExitUsage = 2;  // no picture named and no dialog possible

// The output path: the picture's folder, "~", its file name, split by this
// system's path rules (only "/" on Linux).
std::string TrimmedPathOf(const std::string& path);

// What became of one picture.
struct PictureOutcome {
  bool written = false;
  std::string message;  // the user's "error" text when it was not written
  std::string cause;    // why, for people; may be empty
  std::vector<std::string> warnings;  // notices about the picture, written or not
};

// Loads, trims and saves one picture within the limits. Shows and prints
// nothing, and shares nothing with other calls: pictures may be trimmed on
// several threads at once.
PictureOutcome TrimOnePicture(const std::string& path, const Limits& limits);

}  // namespace wt

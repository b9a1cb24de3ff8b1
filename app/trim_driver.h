// The trim of one picture: load, find the box, write the box where the
// settings say.
#pragma once

#include <string>
#include <vector>

#include "app/trim_settings.h"
#include "core/limits.h"
#include "core/rect.h"
#include "core/status.h"
#include "core/task_pool.h"

namespace wt {

// Exit statuses.
inline constexpr int kExitDone = 0;   // every picture written, or dialog cancelled
inline constexpr int kExitError = 1;  // after any "error" message; --check: a margin to trim
inline constexpr int kExitUsage = 2;  // a bad command line, or no picture and no dialog

// The user's texts for a picture that cannot be loaded, and for any failed
// save.
inline constexpr const char* kCannotLoadMessage = "can't load image!";
inline constexpr const char* kCannotSaveMessage = "can't save image!";

// The output path: the picture's folder, "~", its file name, split by this
// system's path rules (only "/" on Linux).
std::string TrimmedPathOf(const std::string& path);

// Where the settings put the trimmed form of the picture at `path`: beside
// it as ~NAME, FOLDER/~NAME, or the picture itself.
std::string OutputPathOf(const std::string& path, const TrimSettings& settings);

// What became of one picture.
struct PictureOutcome {
  bool written = false;  // the output file was written
  std::string message;   // the user's "error" text when it failed; empty otherwise
  std::string cause;     // why, for people; may be empty
  std::vector<std::string> warnings;  // notices about the picture, written or not
  std::vector<std::string> notes;     // what the user may want to know ("background #e6e6e6")
  // Not trimmed: it is the output of another picture of the batch.
  bool skipped = false;
  // Once the picture was decoded and its box found:
  bool measured = false;
  int32_t width = 0;   // the picture's size, in its stored orientation
  int32_t height = 0;
  Rect box;            // what the output holds (or would hold), kept margin included
  std::string output_path;  // the file written; empty when none

  bool Failed() const { return !message.empty(); }
  // True when the box leaves out some of the picture.
  bool Changed() const { return measured && box != Rect{0, 0, width, height}; }
};

// Loads, trims and saves (unless the settings write nothing) one picture
// within the limits. Shows and prints nothing, and shares nothing with other
// calls: pictures may be trimmed on several threads at once.
// Work inside the picture (a PNG's deflate) runs on `pool`'s threads, or on
// the calling thread alone without one.
PictureOutcome TrimOnePicture(const std::string& path, const TrimSettings& settings,
                              const Limits& limits, TaskPool* pool = nullptr);
// With the settings of a run without options.
inline PictureOutcome TrimOnePicture(const std::string& path, const Limits& limits) {
  return TrimOnePicture(path, TrimSettings{}, limits);
}

}  // namespace wt

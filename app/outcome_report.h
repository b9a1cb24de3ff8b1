// Tells the user what became of each picture, in the order they are added,
// and yields the exit status.
//
// With one picture a failure is its message: "error: TEXT (CAUSE)" on
// standard error, and a box titled "error" showing the text with the cause
// on a line of its own, where dialogs can be shown. With several, each
// failure is a line "error: PATH: TEXT (CAUSE)" at once, and Finish shows
// one box listing them all. Warnings are lines "warning: PATH: TEXT", notes
// "note: PATH: TEXT". What --print asks for goes to standard output: a line
// for each picture measured ("PATH: WxH+X+Y of W0xH0"), or a JSON object
// for every picture; with --check and no --print, the path of each picture
// that has a margin to trim.
#pragma once

#include <cstddef>
#include <string>

#include "app/report_settings.h"
#include "app/trim_driver.h"

namespace wt {

class OutcomeReport {
 public:
  explicit OutcomeReport(size_t pictures, const ReportSettings& settings = {})
      : several_(pictures > 1), settings_(settings) {}
  void Add(const std::string& path, const PictureOutcome& outcome);
  // kExitError after a failure, or with --check after a picture with a
  // margin to trim; kExitDone otherwise.
  int Finish();

  // The --print line of a measured picture: "PATH: WxH+X+Y of W0xH0".
  static std::string PrintLineOf(const std::string& path, const PictureOutcome& outcome);

 private:
  void Print(const std::string& path, const PictureOutcome& outcome);

  bool several_;
  ReportSettings settings_;
  bool any_changed_ = false;
  size_t failures_ = 0;
  std::string summary_;  // "PATH: TEXT (CAUSE)" lines for the box
};

}  // namespace wt

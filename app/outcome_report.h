// Tells the user what became of each picture, in the order they are added,
// and yields the exit status.
//
// With one picture a failure is its message: "error: TEXT (CAUSE)" on
// standard error, and a box titled "error" showing the text with the cause
// on a line of its own, where dialogs can be shown. With several, each
// failure is a line "error: PATH: TEXT (CAUSE)" at once, and Finish shows
// one box listing them all. Warnings are lines "warning: PATH: TEXT".
#pragma once

#include <cstddef>
#include <string>

#include "app/trim_driver.h"

namespace wt {

class OutcomeReport {
 public:
  explicit OutcomeReport(size_t pictures) : several_(pictures > 1) {}
  void Add(const std::string& path, const PictureOutcome& outcome);
  int Finish();

 private:
  bool several_;
  size_t failures_ = 0;
  std::string summary_;  // "PATH: TEXT (CAUSE)" lines for the box
};

}  // namespace wt

/*
 * Reports each picture's outcome as it is added. Warnings and notes go to standard error, and
 * Print writes the --print or --check line to standard output. A failure is shown at once when
 * there is one picture; with several, it is written to standard error and gathered into summary_
 * for the single box that Finish shows. Finish must come after the last Add, since it reads the
 * counts and the summary that Add builds.
 */
#include "app/outcome_report.h"

#include <cstdio>

#include "app/outcome_json.h"
#include "app/quoted_name.h"
#include "platform/dialogs.h"

namespace wt {
namespace {

// Serves both as the first word of each failure line on standard error and as the title of every
// message box.
constexpr const char* kTitle = "error";

// The lines of a summary box beyond which the rest is only counted, so that
// the box fits on a screen; standard error has every line.
constexpr size_t kMaxSummaryLines = 20;

// The user's text, then its cause in parentheses after `separator`.
std::string WithCause(const PictureOutcome& outcome, const char* separator) {
  if (outcome.cause.empty()) return outcome.message;
  return outcome.message + separator + "(" + outcome.cause + ")";
}

}  // namespace

std::string OutcomeReport::PrintLineOf(const std::string& path, const PictureOutcome& outcome) {
  const Rect& box = outcome.box;
  return QuotedName(path) + ": " + std::to_string(box.width) + "x" + std::to_string(box.height) +
         "+" + std::to_string(box.left) + "+" + std::to_string(box.top) + " of " +
         std::to_string(outcome.width) + "x" + std::to_string(outcome.height);
}

void OutcomeReport::Print(const std::string& path, const PictureOutcome& outcome) {
  std::string line;
  if (settings_.print == PrintStyle::kJson) {
    line = OutcomeJsonLine(path, outcome);
  } else if (outcome.measured && settings_.print == PrintStyle::kText) {
    line = PrintLineOf(path, outcome);
  } else if (outcome.Changed() && settings_.check && settings_.print == PrintStyle::kNone) {
    line = QuotedName(path);
  } else {
    return;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void OutcomeReport::Add(const std::string& path, const PictureOutcome& outcome) {
  const std::string name = QuotedName(path);
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "warning: %s: %s\n", name.c_str(), warning.c_str());
  }
  for (const std::string& note : outcome.notes) {
    std::fprintf(stderr, "note: %s: %s\n", name.c_str(), note.c_str());
  }
  std::fflush(stderr);
  Print(path, outcome);
  if (outcome.Changed()) any_changed_ = true;
  if (!outcome.Failed()) return;
  ++failures_;
  if (!several_) {
    std::fprintf(stderr, "%s: %s\n", kTitle, WithCause(outcome, " ").c_str());
    std::fflush(stderr);
    ShowMessageBox(kTitle, WithCause(outcome, "\n"));
    return;
  }
  const std::string line = name + ": " + WithCause(outcome, " ");
  std::fprintf(stderr, "%s: %s\n", kTitle, line.c_str());
  std::fflush(stderr);
  // Only the first 20 failures enter summary_; with 23, Finish adds "... and 3 more" in place of
  // the last three lines.
  if (failures_ <= kMaxSummaryLines) summary_ += line + "\n";
}

int OutcomeReport::Finish() {
  // Without failures, --check turns a picture with a margin to trim into kExitError, so the status
  // alone tells whether anything would change.
  if (failures_ == 0) return settings_.check && any_changed_ ? kExitError : kExitDone;
  if (several_) {
    std::string text = summary_;
    if (failures_ > kMaxSummaryLines) {
      text += "... and " + std::to_string(failures_ - kMaxSummaryLines) + " more\n";
    }
    // summary_ holds at least one line here, since the first failure always fits under
    // kMaxSummaryLines, so pop_back never meets an empty string.
    text.pop_back();  // the last line break
    ShowMessageBox(kTitle, text);
  }
  return kExitError;
}

}  // namespace wt

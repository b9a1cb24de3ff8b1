#include "app/outcome_report.h"

#include <cstdio>

#include "app/quoted_name.h"
#include "platform/dialogs.h"

namespace wt {
namespace {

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

void OutcomeReport::Add(const std::string& path, const PictureOutcome& outcome) {
  const std::string name = QuotedName(path);
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "warning: %s: %s\n", name.c_str(), warning.c_str());
  }
  std::fflush(stderr);
  if (outcome.written) return;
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
  if (failures_ <= kMaxSummaryLines) summary_ += line + "\n";
}

int OutcomeReport::Finish() {
  if (failures_ == 0) return kExitDone;
  if (several_) {
    std::string text = summary_;
    if (failures_ > kMaxSummaryLines) {
      text += "... and " + std::to_string(failures_ - kMaxSummaryLines) + " more\n";
    }
    text.pop_back();  // the last line break
    ShowMessageBox(kTitle, text);
  }
  return kExitError;
}

}  // namespace wt

#include "app/batch_trim.h"

#include <algorithm>
#include <cstdio>

#include "app/outcome_report.h"
#include "app/progress_line.h"
#include "platform/picture_batch.h"

namespace wt {

// A flag byte, then the message, the cause and each warning, each ended by
// a zero byte.
std::string EncodeOutcome(const PictureOutcome& outcome) {
  std::string bytes(1, outcome.written ? 'w' : 'f');
  for (const std::string* text : {&outcome.message, &outcome.cause}) {
    bytes += *text;
    bytes += '\0';
  }
  for (const std::string& warning : outcome.warnings) {
    bytes += warning;
    bytes += '\0';
  }
  return bytes;
}

PictureOutcome DecodeOutcome(const std::string& bytes) {
  PictureOutcome outcome;
  std::vector<std::string> texts;
  size_t at = 1;
  for (size_t zero; at <= bytes.size() && (zero = bytes.find('\0', at)) != std::string::npos;
       at = zero + 1) {
    texts.push_back(bytes.substr(at, zero - at));
  }
  if (bytes.empty() || at != bytes.size() || texts.size() < 2) {
    outcome.message = "ended without a result";
    return outcome;
  }
  outcome.written = bytes[0] == 'w';
  outcome.message = texts[0];
  outcome.cause = texts[1];
  outcome.warnings.assign(texts.begin() + 2, texts.end());
  return outcome;
}

Limits ShareOfLimits(const Limits& limits, unsigned parallel) {
  Limits share = limits;
  share.pixel_memory = std::max<uint64_t>(limits.pixel_memory / std::max(parallel, 1u), 1);
  return share;
}

int TrimPictureBatch(const std::vector<std::string>& paths, const Limits& limits) {
  OutcomeReport report(paths.size());
  ProgressLine progress(paths.size() > 1 && ErrorStreamIsTerminal());
  const unsigned parallel =
      static_cast<unsigned>(std::min<size_t>(BatchProcessLimit(), paths.size()));
  if (parallel <= 1) {
    for (size_t i = 0; i < paths.size(); ++i) {
      progress.Show(i + 1, paths.size(), paths[i]);
      const PictureOutcome outcome = TrimOnePicture(paths[i], limits);
      progress.Clear();
      report.Add(paths[i], outcome);
    }
    return report.Finish();
  }

  // Each picture in flight may use its share of the limit, so together they
  // stay within it.
  const Limits share = ShareOfLimits(limits, parallel);
  BatchJobs jobs;
  jobs.count = paths.size();
  jobs.run = [&](size_t index) { return EncodeOutcome(TrimOnePicture(paths[index], share)); };
  jobs.started = [&](size_t index) { progress.Show(index + 1, paths.size(), paths[index]); };
  jobs.ended = [&](size_t index, const BatchJobEnd& end) {
    progress.Clear();
    if (!end.error_output.empty()) {
      std::fwrite(end.error_output.data(), 1, end.error_output.size(), stderr);
      std::fflush(stderr);
    }
    PictureOutcome outcome;
    if (end.finished) {
      outcome = DecodeOutcome(end.result);
    } else if (end.signal_number != 0) {
      outcome.message = "ended by signal " + std::to_string(end.signal_number);
    } else {
      outcome.message = "ended without a result";
    }
    report.Add(paths[index], outcome);
    progress.Restore();
  };
  RunBatch(jobs, parallel);
  progress.Clear();
  return report.Finish();
}

}  // namespace wt

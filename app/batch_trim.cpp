#include "app/batch_trim.h"

#include <algorithm>
#include <cstdio>

#include "app/progress_line.h"
#include "image/memory_limit.h"
#include "platform/picture_batch.h"

namespace wt {

// A flag byte, the message, a zero byte, the warning.
std::string EncodeOutcome(const PictureOutcome& outcome) {
  std::string bytes(1, outcome.written ? 'w' : 'f');
  bytes += outcome.message;
  bytes += '\0';
  bytes += outcome.warning;
  return bytes;
}

PictureOutcome DecodeOutcome(const std::string& bytes) {
  PictureOutcome outcome;
  const size_t zero = bytes.find('\0');
  if (bytes.empty() || zero == std::string::npos) {
    outcome.message = "ended without a result";
    return outcome;
  }
  outcome.written = bytes[0] == 'w';
  outcome.message = bytes.substr(1, zero - 1);
  outcome.warning = bytes.substr(zero + 1);
  return outcome;
}

int TrimPictureBatch(const std::vector<std::string>& paths) {
  OutcomeReport report(paths.size());
  ProgressLine progress(paths.size() > 1 && ErrorStreamIsTerminal());
  const unsigned parallel =
      static_cast<unsigned>(std::min<size_t>(BatchProcessLimit(), paths.size()));
  if (parallel <= 1) {
    for (size_t i = 0; i < paths.size(); ++i) {
      progress.Show(i + 1, paths.size(), paths[i]);
      const PictureOutcome outcome = TrimOnePicture(paths[i]);
      progress.Clear();
      report.Add(paths[i], outcome);
    }
    return report.Finish();
  }

  // Each picture in flight may use its share of the limit, so together they
  // stay within it.
  const uint64_t whole_limit = PixelMemoryLimit();
  BatchJobs jobs;
  jobs.count = paths.size();
  jobs.run = [&](size_t index) {
    SetPixelMemoryLimit(std::max<uint64_t>(whole_limit / parallel, 1));
    const std::string result = EncodeOutcome(TrimOnePicture(paths[index]));
    SetPixelMemoryLimit(whole_limit);
    return result;
  };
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

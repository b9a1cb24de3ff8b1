// Several pictures at once. On POSIX each runs in a process of its own, so
// that a picture that crashes a codec library takes no other picture with
// it; on Windows, which cannot copy a process, each runs on a thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace wt {

// How many pictures may be trimmed at once: one per core.
unsigned BatchProcessLimit();

// True when standard error is a terminal, so a person reads it as it comes.
bool ErrorStreamIsTerminal();

// What became of one job.
struct BatchJobEnd {
  bool finished = false;      // the job returned and its whole result arrived
  std::string result;         // what the job returned
  std::string error_output;   // what its process wrote on standard error
  int signal_number = 0;      // the signal that ended its process, or 0
};

struct BatchJobs {
  size_t count = 0;
  // Runs job `index`, in a process of its own (POSIX) or on a thread
  // (Windows); must not show anything. Its result reaches `ended`.
  std::function<std::string(size_t index)> run;
  // In the calling process, as job `index` starts.
  std::function<void(size_t index)> started;
  // In the calling process, for each job in index order, as soon as it and
  // every job before it have ended.
  std::function<void(size_t index, const BatchJobEnd& end)> ended;
};

// Runs the jobs in index order, at most `parallel` at a time. When a process
// cannot be made, fewer run at a time; with none running, the job runs in
// the calling process (its standard error then goes straight out). A job's
// process that is killed or crashes ends that job unfinished, and the
// temporary file it was writing (process_signals.h) is removed. An ending
// signal to the calling process reaches every job in flight, a stopped one
// included (it is continued), and so does any other that comes before they
// have all ended; the caller then ends by the first. A job's process ends
// with the calling process, even one killed outright.
void RunBatch(const BatchJobs& jobs, unsigned parallel);

}  // namespace wt

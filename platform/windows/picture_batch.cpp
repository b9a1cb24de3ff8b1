// Windows has no fork: a copy of the running process with its state cannot
// be made, so the pictures are trimmed one after another in this process.
#include "platform/picture_batch.h"

#include <io.h>

namespace wt {

unsigned BatchProcessLimit() { return 1; }

bool ErrorStreamIsTerminal() { return _isatty(2) != 0; }

void RunBatch(const BatchJobs& jobs, unsigned) {
  for (size_t index = 0; index < jobs.count; ++index) {
    if (jobs.started) jobs.started(index);
    BatchJobEnd end;
    end.result = jobs.run(index);
    end.finished = true;
    if (jobs.ended) jobs.ended(index, end);
  }
}

}  // namespace wt

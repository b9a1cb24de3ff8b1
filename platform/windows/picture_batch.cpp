// Windows has no fork: a batch runs its pictures one after the other in this
// process, which the image table allows, since each picture leaves it empty.
#include "platform/picture_batch.h"

#include <io.h>

#include <cstdio>

namespace wt {

unsigned BatchProcessLimit() { return 1; }

bool ErrorStreamIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void RunBatch(const BatchJobs& jobs, unsigned /*parallel*/) {
  for (size_t index = 0; index < jobs.count; ++index) {
    if (jobs.started) jobs.started(index);
    BatchJobEnd end;
    end.result = jobs.run(index);
    end.finished = true;
    if (jobs.ended) jobs.ended(index, end);
  }
}

}  // namespace wt

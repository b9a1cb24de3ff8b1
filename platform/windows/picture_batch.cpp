// Windows has no fork: the pictures of a batch run on threads of this
// process, up to one per core. Each job's result reaches `ended` on the
// calling thread, in the order of the jobs.
#include "platform/picture_batch.h"

#include <io.h>

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

namespace wt {

unsigned BatchProcessLimit() { return std::max(1u, std::thread::hardware_concurrency()); }

bool ErrorStreamIsTerminal() { return _isatty(2) != 0; }

void RunBatch(const BatchJobs& jobs, unsigned parallel) {
  parallel = std::max(parallel, 1u);
  std::deque<std::pair<size_t, std::future<std::string>>> flights;
  size_t next = 0;
  while (next < jobs.count || !flights.empty()) {
    while (next < jobs.count && flights.size() < parallel) {
      if (jobs.started) jobs.started(next);
      const size_t index = next++;
      flights.emplace_back(index, std::async(std::launch::async, [&jobs, index] {
                             return jobs.run(index);
                           }));
    }
    // The oldest job is reported first, so the order is the jobs' own.
    auto [index, result] = std::move(flights.front());
    flights.pop_front();
    BatchJobEnd end;
    end.result = result.get();
    end.finished = true;
    if (jobs.ended) jobs.ended(index, end);
  }
}

}  // namespace wt

/*
 * Reports how many cores this process may use, falling back to those online and then to one, and
 * whether standard error is a terminal.
 */
#include "platform/picture_batch.h"

#include <sched.h>
#include <unistd.h>

namespace wt {

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace wt

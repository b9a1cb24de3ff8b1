/*
 * Counts the cores the process may run on, from its affinity mask or else the hardware's count,
 * and tells whether standard error is a terminal.
 */
#include "platform/picture_batch.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <thread>

namespace wt {

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    unsigned count = 0;
    // Each step clears the lowest set bit, so a mask of 0b1011 counts three.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool ErrorStreamIsTerminal() { return _isatty(2) != 0; }

}  // namespace wt

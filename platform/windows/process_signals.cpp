// Windows ends a GUI program without signals. What start-up does here is
// keep the system's own error boxes (a drive without a disk, say) from
// appearing: every failure reaches the user as the program's own message.
#include "platform/process_signals.h"

#include <windows.h>

namespace wt {

void PrepareProcessSignals() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// No signal ends the program here, so no handler clears a line.
void SetTerminalLineShown(bool) {}

}  // namespace wt

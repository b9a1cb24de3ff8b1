// A GUI program starts without standard streams unless its caller hands it
// some; none of its files ever takes their place, so there is nothing to
// reserve.
#include "platform/standard_streams.h"

#include <windows.h>

namespace wt {

void ReserveStandardStreams() {}

unsigned ErrorStreamColumns() {
  CONSOLE_SCREEN_BUFFER_INFO console{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console)) return 0;
  const int columns = console.srWindow.Right - console.srWindow.Left + 1;
  return columns > 0 ? static_cast<unsigned>(columns) : 0;
}

}  // namespace wt

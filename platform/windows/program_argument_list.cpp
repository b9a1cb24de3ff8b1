// On Windows a program gets one command-line text, not a list: the list is
// what ScanCommandLine makes of the system's own line (GetCommandLineW, as
// UTF-8), never the C runtime's argv, whose quoting rules differ. Spaces and
// double quotes are the same bytes in UTF-8, so the scan finds the same
// arguments in either form.
#include <windows.h>

#include "platform/program_arguments.h"
#include "platform/windows/wide_text.h"

namespace wt {
namespace {

std::vector<std::string> g_arguments;

}  // namespace

void SetProgramArguments(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  SetCommandLineText(Utf8Of(line != nullptr ? line : L""));
  g_arguments.clear();
  ResetArgumentCursor();
  for (int32_t count = CountProgramArguments(); count > 0; --count) {
    g_arguments.push_back(NextProgramArgument());
  }
  ResetArgumentCursor();
}

std::vector<std::string> ProgramArgumentList() { return g_arguments; }

}  // namespace wt

/*
 * Splits the process's UTF-16 command line, converted to UTF-8, and ignores argc and argv.
 */
#include <windows.h>

#include "platform/program_arguments.h"
#include "platform/windows/wide_text.h"

namespace wt {

std::vector<std::string> ProgramArguments(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  return SplitCommandLine(Utf8Of(line != nullptr ? line : L""));
}

}  // namespace wt

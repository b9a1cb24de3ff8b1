// The program's arguments, as values: start-up takes them from the system
// once and hands the list on, and nothing reads them from anywhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wt {

// The arguments after the program's name, each exactly as the system handed
// it to the program: on Linux argv itself, byte for byte; on Windows the
// system's own command line (GetCommandLineW, as UTF-8) split by
// SplitCommandLine, never the C runtime's argv, whose quoting rules differ.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// The arguments of a command line after the program's name. Tokens are runs
// of non-spaces, or the bytes between a double quote that starts a token and
// the next double quote (or the end of the line); there is no escape of any
// kind. Spaces and double quotes are the same bytes in UTF-8, so the split
// finds the same arguments in either form.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The command line SplitCommandLine reads back as `arguments` (the first
// being the program's name): each argument separated by one space, one that
// is empty or holds a space wrapped in double quotes. An argument holding a
// double quote cannot be carried so.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace wt

// The program's arguments, taken from one command-line text.
//
// The command line is the program's name followed by each argument,
// separated by one space; an argument that is empty or holds a space is
// wrapped in double quotes. ScanCommandLine splits it back: tokens are runs
// of non-spaces, or the bytes between a double quote and the next one. There
// is no escape of any kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wt {

// The arguments after the program's name, each exactly as the system handed
// it to the program (on Linux, argv itself). This is what the driver reads;
// the command-line scan below serves systems whose one text it is.
void SetProgramArguments(int argc, const char* const* argv);
std::vector<std::string> ProgramArgumentList();

// Builds the command line from argv (for tests: an argument holding a double
// quote cannot be carried by the line, which is why the driver reads
// ProgramArgumentList instead).
void SetCommandLine(int argc, const char* const* argv);
// Sets the command line as it stands (for tests).
void SetCommandLineText(std::string text);
std::string_view CommandLineText();

// Start-up: the next argument to return is the first after the program name.
void ResetArgumentCursor();
int32_t ArgumentCursor();

// Pick mode (length given): the token at the cursor and its length, moving
// the cursor on; an empty view and length 0, cursor unchanged, when there is
// none. Count mode (length null) walks the whole line, changes nothing and
// yields an empty view; CountProgramArguments gives its result.
std::string_view ScanCommandLine(int32_t* length);
// The number of arguments after the program name (tokens less one).
int32_t CountProgramArguments();

// The argument at the cursor (moving it on), or the empty text.
std::string NextProgramArgument();

}  // namespace wt

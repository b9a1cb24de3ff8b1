// The command line's options. Only these, only exactly: -h and --help,
// --version, and -- after which every argument is a picture. Every other
// argument, one starting with "-" included, is a picture, in its order.
#pragma once

#include <string>
#include <vector>

namespace wt {

struct CommandRequest {
  enum class Kind { kTrim, kHelp, kVersion };
  Kind kind = Kind::kTrim;  // the first option given decides
  std::vector<std::string> pictures;
};

CommandRequest ReadCommandOptions(const std::vector<std::string>& arguments);

// "whitetrim VERSION", the version the build was made from.
std::string VersionText();
// What the program does, its output, formats, options, exit statuses.
std::string HelpText();
// The one line for a run with nothing to do and no dialog to ask with.
std::string UsageLine();

}  // namespace wt

// The command line: options the GNU way, and the pictures.
//
// Short options (-t 8, -t8, -nt8: flags bundle, and a value is the rest of
// the argument or the next one) and long ones (--tolerance=8, --tolerance
// 8, or any unambiguous start of the name, --tol=8) stand anywhere before
// "--", mixed with the pictures; every argument after "--", and "-" alone,
// is a picture. Read by this code alone, so no state of the C library's
// option scanner is involved.
#pragma once

#include <string>
#include <vector>

#include "app/report_settings.h"
#include "app/trim_settings.h"

namespace wt {

struct CommandRequest {
  enum class Kind { kTrim, kHelp, kVersion, kUsageError };
  // A usage error wins, wherever it stands; else the first of --help and
  // --version.
  Kind kind = Kind::kTrim;
  std::string error;  // kUsageError: what is wrong ("unknown option '-v'")
  TrimSettings settings;
  ReportSettings report;
  std::vector<std::string> pictures;
};

CommandRequest ReadCommandOptions(const std::vector<std::string>& arguments);

// "whitetrim VERSION", the version the build was made from.
std::string VersionText();
// What the program does, its output, formats, options, exit statuses.
std::string HelpText();
// The one line for a run with nothing to do and no dialog to ask with.
std::string UsageLine();
// The line after a usage error's own.
std::string TryHelpLine();

}  // namespace wt

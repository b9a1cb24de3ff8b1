// The command-line scanner, the option reader and the file-name parts on
// arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "app/command_options.h"
#include "app/trim_driver.h"
#include "platform/program_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Texts end at their first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  wt::SetCommandLineText(text);
  wt::ResetArgumentCursor();
  const int32_t count = wt::CountProgramArguments();
  int32_t seen = 0;
  std::vector<std::string> arguments;
  for (;;) {
    int32_t length = -1;
    const std::string_view token = wt::ScanCommandLine(&length);
    if (length == 0 && token.empty() && wt::ArgumentCursor() == seen) break;
    // Every token lies inside the command line.
    const std::string_view line = wt::CommandLineText();
    if (length > 0 && (token.data() < line.data() ||
                       token.data() + length > line.data() + line.size())) {
      __builtin_trap();
    }
    ++seen;
    if (seen > count) __builtin_trap();
    arguments.emplace_back(token);
  }
  // Every argument is an option, its value or a picture, or the request is
  // a usage error that says why.
  const wt::CommandRequest request = wt::ReadCommandOptions(arguments);
  if (request.pictures.size() > arguments.size()) __builtin_trap();
  if ((request.kind == wt::CommandRequest::Kind::kUsageError) == request.error.empty()) {
    __builtin_trap();
  }
  (void)wt::TrimmedPathOf(text);
  return 0;
}

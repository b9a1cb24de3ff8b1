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
  const std::vector<std::string> arguments = wt::SplitCommandLine(text);
  // Every argument is bytes of the line, and fewer than its bytes.
  size_t bytes = 0;
  for (const std::string& argument : arguments) {
    if (text.find(argument) == std::string::npos) __builtin_trap();
    bytes += argument.size();
  }
  if (bytes > text.size() || arguments.size() > text.size()) __builtin_trap();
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

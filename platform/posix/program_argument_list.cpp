#include "platform/program_arguments.h"

namespace wt {

// The bytes each argument had in the exec call: nothing is joined or split
// again, so no name can turn into another.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

}  // namespace wt

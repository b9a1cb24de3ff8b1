#include "platform/program_arguments.h"

namespace wt {
namespace {

std::vector<std::string> g_arguments;

}  // namespace

// The bytes each argument had in the exec call: nothing is joined or split
// again, so no name can turn into another.
void SetProgramArguments(int argc, const char* const* argv) {
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

std::vector<std::string> ProgramArgumentList() { return g_arguments; }

}  // namespace wt

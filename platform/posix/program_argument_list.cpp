#include "platform/program_arguments.h"
#include "platform/posix/program_name.h"

namespace wt {
namespace {

std::string g_program_name;
std::vector<std::string> g_arguments;

}  // namespace

// The bytes each argument had in the exec call: nothing is joined or split
// again, so no name can turn into another.
void SetProgramArguments(int argc, const char* const* argv) {
  g_program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "whitetrim";
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

std::vector<std::string> ProgramArgumentList() { return g_arguments; }

std::string ProgramNameAsStarted() { return g_program_name; }

}  // namespace wt

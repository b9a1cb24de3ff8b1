// The name the program was started by (argv[0]), for starting it again.
#pragma once

#include <string>

namespace wt {

std::string ProgramNameAsStarted();

}  // namespace wt

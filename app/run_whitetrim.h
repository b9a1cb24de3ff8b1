// The program: its options, the pictures named or the one the dialog gives,
// and the exit status.
#pragma once

#include <string>
#include <vector>

namespace wt {

// The flow for the pictures as given; none, or one empty name, asks with
// the open-file dialog (or is a usage error when none can be shown).
int TrimNamedPictures(const std::vector<std::string>& pictures);

// The options and pictures of the program's arguments; yields the exit
// status.
int RunWhitetrim();

}  // namespace wt

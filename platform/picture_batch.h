// What a batch of pictures needs to know of the system: how many of them
// may run at once, and whether a person watches standard error.
#pragma once

namespace wt {

// The cores this process may run on: how many threads a run uses at most.
unsigned UsableCores();

// True when standard error is a terminal, so a person reads it as it comes.
bool ErrorStreamIsTerminal();

}  // namespace wt

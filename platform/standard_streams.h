// The process's standard streams as the system has them.
#pragma once

namespace wt {

// Opens each of standard input, output and error that the process was
// started without (`2>&-`) on the null device, read-only: a write to it
// still fails as on a closed stream, but no file the program opens later
// can take its number and receive the messages meant for it. Called once at
// start-up, before any file is opened.
void ReserveStandardStreams();

// The width in columns of the terminal that standard error is, or 0 when it
// is none or does not say.
unsigned ErrorStreamColumns();

}  // namespace wt

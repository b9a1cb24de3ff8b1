// How the process meets the signals that would end it while it writes.
//
// SIGXFSZ is ignored, so a write past the file-size limit fails like any
// other write and is reported. SIGPIPE is ignored too: a message to a closed
// pipe (`whitetrim ... 2>&1 | head -n1`) fails alone, and the run goes on
// to its end, cleaning up as ever, instead of dying with a temporary file
// left. On SIGINT, SIGTERM and SIGHUP the progress line (if up) is cleared,
// every temporary file being written by any thread (if named) is removed,
// and the process then ends by the same signal, so its
// parent sees the conventional status. A signal that was ignored when the
// program started stays ignored.
#pragma once

namespace wt {

// Installs the handlers; called once at start-up.
void PrepareProcessSignals();

// The ones below serve the output file where the system has signals
// (posix/output_file.cpp); Windows has neither.

// Creates a new file from `pattern`, whose last six bytes "XXXXXX" are
// replaced as mkostemp does, and names it for removal on interrupt; the
// signals are held back in between, so no interrupt can leave it behind.
// The descriptor (closed on exec), or -1.
int CreateTemporaryFile(char* pattern);

// Gives the unnamed file that `target` leads to (a "/proc/self/fd/N" link)
// a new name from `pattern`, whose last six bytes "XXXXXX" are replaced as
// for CreateTemporaryFile, and names it for removal on interrupt; the
// signals are held back in between. False, with no name made, on failure.
[[nodiscard]] bool LinkTemporaryFile(const char* target, char* pattern);

// The temporary file at `path`, named by CreateTemporaryFile or
// LinkTemporaryFile, is gone or has its final name: no interrupt removes it
// from now on.
void ForgetInterruptCleanupPath(const char* path);

// Tells the ending signals' handler whether a line is up on standard error
// that is to be rewritten in place (the progress line): if so, the handler
// clears it ("\r\033[K") before the process ends, so that nothing of it
// stays. Call with true before the line is written and with false once it is
// cleared. Windows ends a program without signals: nothing to do there.
void SetTerminalLineShown(bool shown);

}  // namespace wt

// How the process meets the signals that would end it while it writes.
//
// SIGXFSZ is ignored, so a write past the file-size limit fails like any
// other write and is reported. SIGPIPE is ignored too: a message to a closed
// pipe (`whitetrim ... 2>&1 | head -n1`) fails alone, and the run goes on
// to its end, cleaning up as ever, instead of dying with a temporary file
// left and a batch's pictures orphaned. On SIGINT, SIGTERM and SIGHUP the
// progress line (if up) is cleared, the temporary file being written (if
// any) is removed, and the process then ends by the same signal, so its
// parent sees the conventional status. A signal that was ignored when the
// program started stays ignored.
#pragma once

namespace wt {

// Installs the handlers; called once at start-up.
void PrepareProcessSignals();

// The two below serve the output file where the system has signals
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

// Names the temporary file to remove if the process is interrupted; null or
// empty: none. The path is copied, then published at once, so a handler on
// any thread sees a whole path or none. False when the path is too long to
// keep (the caller then does not write the file).
[[nodiscard]] bool SetInterruptCleanupPath(const char* path);

// Tells the ending signals' handler whether a line is up on standard error
// that is to be rewritten in place (the progress line): if so, the handler
// clears it ("\r\033[K") before the process ends, so that nothing of it
// stays. Call with true before the line is written and with false once it is
// cleared. Windows ends a program without signals: nothing to do there.
void SetTerminalLineShown(bool shown);

}  // namespace wt

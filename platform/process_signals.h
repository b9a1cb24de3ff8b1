// How the process meets the signals that would end it while it writes.
//
// SIGXFSZ is ignored, so a write past the file-size limit fails like any
// other write and is reported. On SIGINT, SIGTERM and SIGHUP the temporary
// file being written (if any) is removed, and the process then ends by the
// same signal, so its parent sees the conventional status. A signal that was
// ignored when the program started stays ignored.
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

// Names the temporary file to remove if the process is interrupted; null or
// empty: none. The path is copied, then published at once, so a handler on
// any thread sees a whole path or none. False when the path is too long to
// keep (the caller then does not write the file).
[[nodiscard]] bool SetInterruptCleanupPath(const char* path);

}  // namespace wt

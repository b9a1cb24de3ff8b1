// The signals that end the process while it writes (SIGINT, SIGTERM,
// SIGHUP): holding them back while the state their handler reads is
// changed, and what a batch of pictures adds to their handler
// (process_signals.h has the rest). For the POSIX sources only.
#pragma once

#include <signal.h>

#include <cstddef>

namespace wt {

inline sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Holds the ending signals back for its lifetime, or until Restore.
class SignalHold {
 public:
  SignalHold() {
    const sigset_t ending = EndingSignalSet();
    sigprocmask(SIG_BLOCK, &ending, &saved_);
  }
  ~SignalHold() { Restore(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Puts the signal mask back as it was (a forked child does so before it
  // runs its job, since it never returns to the destructor).
  void Restore() {
    if (held_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
    held_ = false;
  }

 private:
  sigset_t saved_;
  bool held_ = true;
};

// Keeps the name of the temporary file in `store` (size bytes) from now on
// instead of the process's own memory: a process trimming one picture of a
// batch keeps it in memory shared with the batch, which removes the file if
// the process is killed before it could. Call before any temporary exists.
void KeepCleanupPathIn(char* store, size_t size);

// Called by the handler of an ending signal, after the temporary file is
// removed and before the process ends by that signal; the batch passes the
// signal on to the pictures in flight. Only async-signal-safe calls may be
// made in it. Null: none.
void SetEndingSignalHook(void (*hook)(int signal_number));

}  // namespace wt

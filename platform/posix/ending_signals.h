// The signals that end the process while it writes (SIGINT, SIGTERM,
// SIGHUP): holding them back while the state their handler reads is
// changed (process_signals.h has the rest). For the POSIX sources only.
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

  // Puts the signal mask back as it was.
  void Restore() {
    if (held_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
    held_ = false;
  }

 private:
  sigset_t saved_;
  bool held_ = true;
};

}  // namespace wt

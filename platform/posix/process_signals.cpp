#include "platform/process_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace wt {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler: written only while the ending signals are held back,
// so the handler sees a whole path or an empty one.
char g_cleanup_path[PATH_MAX];

void RemoveTemporaryAndEnd(int signal_number) {
  // Only async-signal-safe calls here.
  if (g_cleanup_path[0] != '\0') unlink(g_cleanup_path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered as soon as this handler returns
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

// Holds the ending signals back for its lifetime.
class SignalHold {
 public:
  SignalHold() {
    const sigset_t ending = EndingSignalSet();
    sigprocmask(SIG_BLOCK, &ending, &saved_);
  }
  ~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

// Copies the path for the handler; the ending signals must be held back.
bool KeepCleanupPath(const char* path) {
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length >= sizeof g_cleanup_path) return false;
  if (length != 0) std::memcpy(g_cleanup_path, path, length);
  g_cleanup_path[length] = '\0';
  return true;
}

}  // namespace

void PrepareProcessSignals() {
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndEnd;
  action.sa_mask = EndingSignalSet();
  for (const int signal_number : kEndingSignals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;  // started with it ignored (nohup, a background job): keep it so
    }
    sigaction(signal_number, &action, nullptr);
  }
}

int CreateTemporaryFile(char* pattern) {
  if (pattern == nullptr || std::strlen(pattern) >= sizeof g_cleanup_path) return -1;
  SignalHold hold;
  const int fd = mkostemp(pattern, O_CLOEXEC);
  if (fd >= 0) KeepCleanupPath(pattern);
  return fd;
}

bool SetInterruptCleanupPath(const char* path) {
  SignalHold hold;
  return KeepCleanupPath(path);
}

}  // namespace wt

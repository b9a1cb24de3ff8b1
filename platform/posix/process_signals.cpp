#include "platform/process_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace wt {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The path the handler removes: a whole path or none. A new path is copied
// into the buffer not in use and then published with one atomic store, so a
// handler running on another thread (an encoder's worker) never reads a
// path half written.
char g_paths[2][PATH_MAX];
int g_next_path = 0;
std::atomic<const char*> g_cleanup_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

void RemoveTemporaryAndEnd(int signal_number) {
  // Only async-signal-safe calls here.
  if (const char* path = g_cleanup_path.load()) unlink(path);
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

// Publishes the path for the handler (null or empty: none).
bool KeepCleanupPath(const char* path) {
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length == 0) {
    g_cleanup_path.store(nullptr);
    return true;
  }
  if (length >= PATH_MAX) return false;
  char* buffer = g_paths[g_next_path];
  g_next_path ^= 1;
  std::memcpy(buffer, path, length + 1);
  g_cleanup_path.store(buffer);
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
  if (pattern == nullptr || std::strlen(pattern) >= PATH_MAX) return -1;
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

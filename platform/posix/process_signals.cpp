#include "platform/process_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/posix/ending_signals.h"

namespace wt {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The path the handler removes: a whole path or none. A new path is copied
// into the buffer not in use and then published with one atomic store, so a
// handler running on another thread (an encoder's worker) never reads a
// path half written.
// Writers take turns (the program writes one output per process, but its
// parts may be called from several threads): the handler only reads the
// published pointer, never the lock.
char g_paths[2][PATH_MAX];
int g_next_path = 0;
std::mutex g_paths_lock;
std::atomic<const char*> g_cleanup_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
// A copy of the path in memory shared with a batch (null: none), and what
// the handler does before the process ends.
char* g_shared_path = nullptr;
size_t g_shared_path_size = 0;
std::atomic<void (*)(int)> g_ending_hook{nullptr};
// True while a line meant to be rewritten in place is up on standard error.
std::atomic<bool> g_line_shown{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RemoveTemporaryAndEnd(int signal_number) {
  // Only async-signal-safe calls here.
  if (g_line_shown.load()) {
    constexpr char kClearLine[] = "\r\033[K";
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
  }
  if (const char* path = g_cleanup_path.load()) unlink(path);
  if (auto* hook = g_ending_hook.load()) hook(signal_number);
  // Ends now, by this signal: it is held back while its handler runs, so it
  // is raised and then let through. Another ending signal that came
  // meanwhile (held back as well) never runs this handler a second time.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Copies the path into the shared memory, if any. Its first byte goes in
// last, so a process killed half way leaves an empty name, never a part of
// one.
void ShareCleanupPath(const char* path, size_t length) {
  if (g_shared_path == nullptr) return;
  g_shared_path[0] = '\0';
  if (length == 0 || length >= g_shared_path_size) return;
  std::memcpy(g_shared_path + 1, path + 1, length);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_shared_path[0] = path[0];
}

// Publishes the path for the handler (null or empty: none).
bool KeepCleanupPath(const char* path) {
  const std::lock_guard<std::mutex> hold(g_paths_lock);
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length == 0) {
    g_cleanup_path.store(nullptr);
    ShareCleanupPath(path, 0);
    return true;
  }
  if (length >= PATH_MAX) return false;
  ShareCleanupPath(path, length);
  char* buffer = g_paths[g_next_path];
  g_next_path ^= 1;
  std::memcpy(buffer, path, length + 1);
  g_cleanup_path.store(buffer);
  return true;
}

}  // namespace

void PrepareProcessSignals() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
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

bool LinkTemporaryFile(const char* target, char* pattern) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t kSuffix = 6;
  const size_t length = pattern != nullptr ? std::strlen(pattern) : 0;
  if (target == nullptr || length < kSuffix || length >= PATH_MAX ||
      std::strcmp(pattern + length - kSuffix, "XXXXXX") != 0) {
    return false;
  }
  SignalHold hold;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kSuffix];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    for (size_t i = 0; i < kSuffix; ++i) {
      pattern[length - kSuffix + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    }
    // linkat never replaces what is there, a link included.
    if (linkat(AT_FDCWD, target, AT_FDCWD, pattern, AT_SYMLINK_FOLLOW) == 0) {
      if (KeepCleanupPath(pattern)) return true;
      unlink(pattern);
      return false;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool SetInterruptCleanupPath(const char* path) {
  SignalHold hold;
  return KeepCleanupPath(path);
}

void KeepCleanupPathIn(char* store, size_t size) {
  SignalHold hold;
  g_shared_path = size > 0 ? store : nullptr;
  g_shared_path_size = size;
  const char* path = g_cleanup_path.load();
  ShareCleanupPath(path, path != nullptr ? std::strlen(path) : 0);
}

void SetEndingSignalHook(void (*hook)(int signal_number)) { g_ending_hook.store(hook); }

void SetTerminalLineShown(bool shown) { g_line_shown.store(shown); }

}  // namespace wt

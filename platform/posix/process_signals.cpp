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

// The temporary files the handler removes, one slot each (a thread a
// picture writes at most one at a time). A path is copied into the slot's
// buffer not in use and then published with one atomic store, so a handler
// running on another thread never reads a path half written. Writers take
// turns; the handler only reads the published pointers, never the lock.
constexpr size_t kCleanupSlots = 256;
struct CleanupSlot {
  char paths[2][PATH_MAX];
  int next = 0;
  std::atomic<const char*> published{nullptr};
};
CleanupSlot g_slots[kCleanupSlots];
std::mutex g_slots_lock;
static_assert(std::atomic<const char*>::is_always_lock_free);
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
  for (CleanupSlot& slot : g_slots) {
    if (const char* path = slot.published.load()) unlink(path);
  }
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

// Publishes the path for the handler in a free slot; false when it is too
// long or no slot is free.
bool KeepCleanupPath(const char* path) {
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length == 0 || length >= PATH_MAX) return false;
  const std::lock_guard<std::mutex> hold(g_slots_lock);
  for (CleanupSlot& slot : g_slots) {
    if (slot.published.load() != nullptr) continue;
    char* buffer = slot.paths[slot.next];
    slot.next ^= 1;
    std::memcpy(buffer, path, length + 1);
    slot.published.store(buffer);
    return true;
  }
  return false;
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
  if (fd >= 0 && !KeepCleanupPath(pattern)) {
    close(fd);
    unlink(pattern);
    return -1;
  }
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

void ForgetInterruptCleanupPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  SignalHold hold;
  const std::lock_guard<std::mutex> lock(g_slots_lock);
  for (CleanupSlot& slot : g_slots) {
    const char* published = slot.published.load();
    if (published != nullptr && std::strcmp(published, path) == 0) {
      slot.published.store(nullptr);
      return;
    }
  }
}

void SetTerminalLineShown(bool shown) { g_line_shown.store(shown); }

}  // namespace wt

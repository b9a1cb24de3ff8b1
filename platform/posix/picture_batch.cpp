#include "platform/picture_batch.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/ending_signals.h"
#include "platform/process_signals.h"

namespace wt {
namespace {

// Room for the name of one job's temporary file, in memory shared with its
// process.
constexpr size_t kSlotBytes = PATH_MAX;

// Read by the ending-signal hook; changed only while the ending signals are
// held back. One place per job that may be in flight: its process (0 when
// the place is free) and its slot.
pid_t* g_place_pids = nullptr;
char* g_slots = nullptr;
size_t g_places = 0;

char* SlotOf(size_t place) { return g_slots + place * kSlotBytes; }

void RemoveLeftTemporary(size_t place) {
  char* slot = SlotOf(place);
  if (slot[0] != '\0') unlink(slot);
  slot[0] = '\0';
}

// Sends the signal to every job in flight, and then SIGCONT: a stopped job
// would otherwise hold the signal, and the batch with it, until continued.
void SignalJobs(int signal_number) {
  for (size_t place = 0; place < g_places; ++place) {
    if (g_place_pids[place] <= 0) continue;
    kill(g_place_pids[place], signal_number);
    kill(g_place_pids[place], SIGCONT);
  }
}

// Reaps the jobs that have ended; true while any is still in flight.
bool ReapEndedJobs() {
  bool in_flight = false;
  for (size_t place = 0; place < g_places; ++place) {
    if (g_place_pids[place] <= 0) continue;
    const pid_t reaped = waitpid(g_place_pids[place], nullptr, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
      in_flight = true;
      continue;
    }
    g_place_pids[place] = 0;  // never signalled again: its number may be reused
    RemoveLeftTemporary(place);
  }
  return in_flight;
}

// The ending-signal hook: every job in flight gets the signal, and the
// batch ends only after them, with none of their temporaries left. The
// other ending signals are held back meanwhile; one that comes is passed on
// as well, so that it is not lost on a job that the first did not end (one
// stopped again, say).
void PassOnEndingSignal(int signal_number) {
  constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
  constexpr int kPollMilliseconds = 10;
  SignalJobs(signal_number);
  sigset_t passed_on;
  sigemptyset(&passed_on);
  while (ReapEndedJobs()) {
    sigset_t pending;
    sigpending(&pending);
    for (const int pending_signal : kEndingSignals) {
      if (sigismember(&pending, pending_signal) != 1) continue;
      if (sigismember(&passed_on, pending_signal) == 1) continue;
      sigaddset(&passed_on, pending_signal);
      SignalJobs(pending_signal);
    }
    poll(nullptr, 0, kPollMilliseconds);
  }
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A job in flight, seen from the batch.
struct Flight {
  pid_t pid = 0;
  size_t index = 0;
  int error_fd = -1;   // the job's standard error
  int result_fd = -1;  // its result: 8 bytes of length, then the bytes
  std::string error_output;
  std::string result;
};

// The signal a job gets when the batch's process dies: the first ending
// signal it does not ignore, whose handler removes its temporary file as it
// ends; SIGKILL when it ignores them all.
int ParentDeathSignal() {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      return signal_number;
    }
  }
  return SIGKILL;
}

// The job's process: it ends with the batch's process (`parent`, its id
// taken before the fork), its standard error goes to the batch, its
// temporary's name to its slot; the result is written whole, then the
// process ends without running the batch's exit handlers.
[[noreturn]] void RunJobProcess(const BatchJobs& jobs, size_t index, size_t place, pid_t parent,
                                int error_fd, int result_fd,
                                const std::vector<Flight>& flights, SignalHold* hold) {
  // A batch killed outright (SIGKILL) cannot pass a signal on: the system
  // sends it. One that died before this line was reached has left this
  // process to another parent already.
  prctl(PR_SET_PDEATHSIG, ParentDeathSignal());
  if (getppid() != parent) _exit(1);
  SetTerminalLineShown(false);  // the batch's line, cleared by the batch
  for (const Flight& other : flights) {
    if (other.error_fd >= 0) close(other.error_fd);
    if (other.result_fd >= 0) close(other.result_fd);
  }
  dup2(error_fd, STDERR_FILENO);
  close(error_fd);
  g_places = 0;  // it has no jobs of its own
  SetEndingSignalHook(nullptr);
  KeepCleanupPathIn(SlotOf(place), kSlotBytes);
  hold->Restore();
  const std::string result = jobs.run(index);
  const uint64_t length = result.size();
  const bool sent = WriteAll(result_fd, &length, sizeof length) &&
                    WriteAll(result_fd, result.data(), result.size());
  std::fflush(nullptr);
  _exit(sent ? 0 : 1);
}

// Starts job `index` at `place`; false when no process could be made.
bool StartJob(const BatchJobs& jobs, size_t index, size_t place, std::vector<Flight>* flights) {
  int error_pipe[2];
  int result_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(result_pipe, O_CLOEXEC) != 0) {
    close(error_pipe[0]);
    close(error_pipe[1]);
    return false;
  }
  std::fflush(nullptr);  // nothing buffered here may come out twice
  SlotOf(place)[0] = '\0';
  SignalHold hold;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(error_pipe[0]);
    close(result_pipe[0]);
    RunJobProcess(jobs, index, place, parent, error_pipe[1], result_pipe[1], *flights, &hold);
  }
  close(error_pipe[1]);
  close(result_pipe[1]);
  if (pid < 0) {
    close(error_pipe[0]);
    close(result_pipe[0]);
    return false;
  }
  g_place_pids[place] = pid;
  Flight& flight = (*flights)[place];
  flight = Flight{};
  flight.pid = pid;
  flight.index = index;
  flight.error_fd = error_pipe[0];
  flight.result_fd = result_pipe[0];
  return true;
}

// Reads what is there; closes the descriptor at its end.
void ReadSome(int* fd, std::string* into) {
  char block[1 << 14];
  const ssize_t got = read(*fd, block, sizeof block);
  if (got > 0) {
    into->append(block, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(*fd);
    *fd = -1;
  }
}

// The end of a job whose process closed both pipes.
BatchJobEnd CollectJob(Flight* flight, size_t place) {
  int status = 0;
  {
    // Reaped and forgotten at once, so the hook never signals a number that
    // another process may have been given since.
    SignalHold hold;
    while (waitpid(flight->pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_place_pids[place] = 0;
  }
  BatchJobEnd end;
  end.error_output = std::move(flight->error_output);
  if (WIFSIGNALED(status)) end.signal_number = WTERMSIG(status);
  uint64_t length = 0;
  if (flight->result.size() >= sizeof length) {
    std::memcpy(&length, flight->result.data(), sizeof length);
    end.finished = flight->result.size() - sizeof length == length;
  }
  if (end.finished) {
    end.result = flight->result.substr(sizeof length);
  } else {
    RemoveLeftTemporary(place);
  }
  flight->pid = 0;
  return end;
}

// Shared memory for the slots, unmapped at the end of the batch.
class SharedSlots {
 public:
  explicit SharedSlots(size_t places) : bytes_(places * kSlotBytes) {
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    memory_ = memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
  }
  ~SharedSlots() {
    if (memory_ != nullptr) munmap(memory_, bytes_);
  }
  SharedSlots(const SharedSlots&) = delete;
  SharedSlots& operator=(const SharedSlots&) = delete;
  char* data() const { return memory_; }

 private:
  size_t bytes_;
  char* memory_ = nullptr;
};

// Makes the places known to the hook for its lifetime.
class PlacesInUse {
 public:
  PlacesInUse(pid_t* pids, char* slots, size_t places) {
    SignalHold hold;
    g_place_pids = pids;
    g_slots = slots;
    g_places = places;
    SetEndingSignalHook(PassOnEndingSignal);
  }
  ~PlacesInUse() {
    SignalHold hold;
    SetEndingSignalHook(nullptr);
    g_places = 0;
  }
  PlacesInUse(const PlacesInUse&) = delete;
  PlacesInUse& operator=(const PlacesInUse&) = delete;
};

}  // namespace

unsigned BatchProcessLimit() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void RunBatch(const BatchJobs& jobs, unsigned parallel) {
  const size_t places = parallel == 0 ? 1 : parallel;
  SharedSlots slots(places);
  std::vector<pid_t> pids(places, 0);
  std::vector<Flight> flights(places);
  std::vector<BatchJobEnd> ends(jobs.count);
  std::vector<bool> ended(jobs.count, false);
  // Without shared slots no killed job's temporary could be found: then
  // every job runs here, one after the other.
  const bool processes = slots.data() != nullptr;
  PlacesInUse in_use(pids.data(), slots.data(), processes ? places : 0);

  size_t next_start = 0;
  size_t next_report = 0;
  size_t running = 0;
  auto report = [&] {
    while (next_report < jobs.count && ended[next_report]) {
      if (jobs.ended) jobs.ended(next_report, ends[next_report]);
      ends[next_report] = BatchJobEnd{};
      ++next_report;
    }
  };
  while (next_report < jobs.count) {
    while (next_start < jobs.count && running < places) {
      size_t place = 0;
      while (flights[place].pid != 0) ++place;
      if (processes && StartJob(jobs, next_start, place, &flights)) {
        if (jobs.started) jobs.started(next_start);
        ++running;
        ++next_start;
      } else if (running == 0) {
        if (jobs.started) jobs.started(next_start);
        ends[next_start].result = jobs.run(next_start);
        ends[next_start].finished = true;
        ended[next_start] = true;
        ++next_start;
        report();
      } else {
        break;  // a process may be made again once one has ended
      }
    }
    if (running == 0) continue;

    std::vector<pollfd> watched;
    for (const Flight& flight : flights) {
      if (flight.pid == 0) continue;
      if (flight.error_fd >= 0) watched.push_back({flight.error_fd, POLLIN, 0});
      if (flight.result_fd >= 0) watched.push_back({flight.result_fd, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
      watched.front().revents = POLLIN;  // then wait in a plain read
    }
    for (size_t place = 0; place < places; ++place) {
      Flight& flight = flights[place];
      if (flight.pid == 0) continue;
      for (const pollfd& entry : watched) {
        if (entry.revents == 0) continue;
        if (entry.fd == flight.error_fd) ReadSome(&flight.error_fd, &flight.error_output);
        if (entry.fd == flight.result_fd) ReadSome(&flight.result_fd, &flight.result);
      }
      if (flight.error_fd < 0 && flight.result_fd < 0) {
        ends[flight.index] = CollectJob(&flight, place);
        ended[flight.index] = true;
        --running;
      }
    }
    report();
  }
}

}  // namespace wt

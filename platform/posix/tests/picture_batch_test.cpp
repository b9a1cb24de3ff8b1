#include "platform/picture_batch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_signals.h"

namespace wt {
namespace {

struct Ended {
  size_t index;
  BatchJobEnd end;
};

std::vector<Ended> RunJobs(size_t count, unsigned parallel, std::function<std::string(size_t)> run) {
  std::vector<Ended> ended;
  BatchJobs jobs;
  jobs.count = count;
  jobs.run = std::move(run);
  jobs.ended = [&](size_t index, const BatchJobEnd& end) { ended.push_back({index, end}); };
  RunBatch(jobs, parallel);
  return ended;
}

// Jobs end out of order (the first is the slowest) and are reported in
// order, each with its result and what it wrote on standard error.
TEST(PictureBatchTest, ReportsInIndexOrderWithEachJobsOwnOutput) {
  const std::vector<Ended> ended = RunJobs(6, 3, [](size_t index) {
    if (index == 0) usleep(300000);
    std::fprintf(stderr, "line of %zu\n", index);
    return std::string("result ") + std::to_string(index) + std::string(1, '\0') + "!";
  });
  ASSERT_EQ(ended.size(), 6u);
  for (size_t i = 0; i < ended.size(); ++i) {
    EXPECT_EQ(ended[i].index, i);
    EXPECT_TRUE(ended[i].end.finished);
    EXPECT_EQ(ended[i].end.result, "result " + std::to_string(i) + std::string(1, '\0') + "!");
    EXPECT_EQ(ended[i].end.error_output, "line of " + std::to_string(i) + "\n");
    EXPECT_EQ(ended[i].end.signal_number, 0);
  }
}

// A job whose process is killed while it writes, or ends without its result,
// ends unfinished; its temporary file is gone and the other jobs go on.
TEST(PictureBatchTest, AKilledJobEndsUnfinishedWithoutItsTemporary) {
  const std::string folder = ::testing::TempDir() + "batch-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::vector<Ended> ended = RunJobs(4, 2, [&](size_t index) -> std::string {
    if (index == 1) {
      std::string pattern = folder + "/.~picture.XXXXXX";
      if (CreateTemporaryFile(pattern.data()) < 0) return "no temporary";
      raise(SIGKILL);
    }
    if (index == 2) _exit(3);
    return "done";
  });
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_TRUE(ended[0].end.finished);
  EXPECT_FALSE(ended[1].end.finished);
  EXPECT_EQ(ended[1].end.signal_number, SIGKILL);
  EXPECT_FALSE(ended[2].end.finished);
  EXPECT_EQ(ended[2].end.signal_number, 0);
  EXPECT_TRUE(ended[3].end.finished);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

// The job holds SIGTERM back, so the batch's SIGTERM cannot end it; the
// SIGINT that comes while the batch waits for it reaches it as well, and the
// batch then ends by the first signal.
TEST(PictureBatchTest, ASecondEndingSignalReachesAJobTheFirstDidNotEnd) {
  constexpr unsigned kSecondsBeforeGivingUp = 60;
  const pid_t batch = fork();
  ASSERT_GE(batch, 0);
  if (batch == 0) {
    alarm(kSecondsBeforeGivingUp);  // a batch that waits for ever ends by SIGALRM
    PrepareProcessSignals();
    RunJobs(1, 2, [](size_t) -> std::string {
      alarm(kSecondsBeforeGivingUp);
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      sigprocmask(SIG_BLOCK, &term, nullptr);
      kill(getppid(), SIGTERM);
      int received = 0;
      sigwait(&term, &received);  // the batch has passed its SIGTERM on
      kill(getppid(), SIGINT);
      for (;;) pause();
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(batch, &status, 0), batch);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace wt

#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process_signals.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/whitetrim-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t Entries() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  std::string dir_;
};

TEST_F(OutputFileTest, CommitReplacesTheDestinationAtOnce) {
  const std::string target = dir_ + "/~a.bmp";
  std::ofstream(target) << "old";
  OutputFile out;
  ASSERT_TRUE(out.Open(target));
  ASSERT_TRUE(out.Write("new", 3));
  EXPECT_EQ(Read(target), "old");  // untouched until the commit
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u);
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string target = dir_ + "/~b.png";
  std::ofstream(target) << "old";
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(target));
    ASSERT_TRUE(out.Write("partial", 7));
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, APlantedLinkIsReplacedNotFollowed) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  const std::string target = dir_ + "/~c.bmp";
  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
  OutputFile out;
  ASSERT_TRUE(out.Open(target));
  ASSERT_TRUE(out.Write("x", 1));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Read(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Read(target), "x");
}

TEST_F(OutputFileTest, MissingOrUnwritableFolderFailsCleanly) {
  OutputFile out;
  EXPECT_FALSE(out.Open(dir_ + "/no/such/~d.bmp"));
  if (geteuid() != 0) {  // root writes anywhere
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    EXPECT_FALSE(out.Open(dir_ + "/~d.bmp"));
  }
  EXPECT_FALSE(out.Commit());
}

TEST_F(OutputFileTest, AFailedWriteFailsTheCommitAndKeepsTheOldFile) {
  const std::string target = dir_ + "/~e.bmp";
  std::ofstream(target) << "old";
  // A file size limit makes the kernel refuse the write, as a full disk would.
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  OutputFile out;
  bool opened = out.Open(target);
  const std::string bytes(100000, 'x');
  const bool wrote = opened && out.Write(bytes.data(), bytes.size());
  const bool committed = opened && out.Commit();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote && committed);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFileTest, AnInterruptRemovesTheTemporaryAndEndsByTheSignal) {
  const std::string target = dir_ + "/~f.png";
  std::ofstream(target) << "old";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PrepareProcessSignals();
      OutputFile out;
      if (!out.Open(target) || !out.Write("partial", 7)) _exit(3);
      raise(signal_number);
      _exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(), 1u);
  }
}

}  // namespace
}  // namespace wt

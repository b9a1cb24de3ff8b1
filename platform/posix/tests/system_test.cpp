/*
 * Tests of the POSIX file and argument layer: PictureFile opens regular files and links to them
 * but refuses FIFOs, sockets, devices and folders, and reports why; OutputPermissionsFor derives a
 * saved file's mode bits from the picture and any file already at the destination;
 * ProgramArguments passes argv through unchanged; FileNameStartOf splits only at a slash. The
 * fixture gives each test a fresh directory under /tmp and a umask of 022, and restores the umask
 * and removes the directory afterwards, so the tests neither see each other's files nor depend on
 * the caller's umask.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/output_permissions.h"
#include "platform/file_names.h"
#include "platform/picture_files.h"
#include "platform/program_arguments.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/whitetrim-system-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // umask returns the mask it replaces; the expected bits in OutputBitsFollowThePictureLikeACopy
    // are worked out for 022.
    saved_umask_ = umask(022);
  }
  void TearDown() override {
    umask(saved_umask_);
    fs::remove_all(dir_);
  }
  // Writes the single byte "x" that the tests read back, then sets the exact mode with chmod,
  // since the mode given at creation would be cut by the umask (0666 would come out as 0644). The
  // temporary stream is closed at the end of its statement, before chmod runs.
  std::string Make(const std::string& name, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "x";
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
  mode_t saved_umask_ = 0;
};

TEST_F(SystemFilesTest, OnlyRegularFilesOpenAsPictures) {
  const std::string regular = Make("a.png", 0644);
  const std::string fifo = dir_ + "/fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir_ + "/link.png";
  ASSERT_EQ(symlink(regular.c_str(), link.c_str()), 0);
  const std::string socket_path = dir_ + "/socket.png";
  // Binding a Unix socket leaves a socket file at the path; the descriptor stays open until the
  // end of the test.
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // The symlink counts as a good picture: Open follows it to the regular file, whose size 1 and
  // byte 'x' are what Make wrote.
  for (const std::string& good : {regular, link}) {
    PictureFile file;
    EXPECT_TRUE(file.Open(good.c_str())) << good;
    EXPECT_EQ(file.Size(), 1u);
    uint8_t byte = 0;
    EXPECT_TRUE(file.ReadAt(0, &byte, 1));
    EXPECT_EQ(byte, 'x');
  }
  // The FIFO has no writer: a blocking open would wait for ever.
  const std::pair<std::string, OpenFailure> bad_ones[] = {
      {fifo, OpenFailure::kNotAFile},
      {socket_path, OpenFailure::kNotAFile},
      {dir_, OpenFailure::kFolder},
      {"/dev/null", OpenFailure::kNotAFile},
      {dir_ + "/missing.png", OpenFailure::kNoSuchFile},
      {regular + "/below.png", OpenFailure::kNoSuchFile},
  };
  // A path that goes through a regular file as if it were a folder is reported like a missing
  // name, not as a folder or a non-file.
  for (const auto& [bad, failure] : bad_ones) {
    PictureFile file;
    EXPECT_FALSE(file.Open(bad.c_str())) << bad;
    EXPECT_EQ(file.Failure(), failure) << bad;
  }
  // Only the descriptor is closed here; the socket file goes with the directory in TearDown.
  close(server);
}

// Each expected value is the picture's read and write bits limited by the umask for a new file, or
// the existing file's bits limited by the picture's: for {0640, 0604}, 0604 & 0640 gives 0600.
TEST_F(SystemFilesTest, OutputBitsFollowThePictureLikeACopy) {
  struct Case {
    mode_t source;
    // An int rather than mode_t so that -1 can mark the absent file.
    int existing;  // -1: no file at the destination yet
    unsigned expected;
  };
  // umask 022 throughout.
  const Case cases[] = {
      {0600, -1, 0600},    // a private picture gets a private copy
      {0644, -1, 0644},
      {0666, -1, 0644},    // less the umask
      {0755, -1, 0644},    // read and write bits only
      {0644, 0640, 0640},  // a replaced file keeps its own bits
      {0600, 0644, 0600},  // ...but never wider than the picture
      {0640, 0604, 0600},
  };
  for (const Case& c : cases) {
    const std::string source = Make("in.png", c.source);
    const std::string destination = dir_ + "/~in.png";
    // Each case starts without the previous case's destination; Make rewrites in.png and sets its
    // new mode.
    fs::remove(destination);
    if (c.existing >= 0) Make("~in.png", static_cast<mode_t>(c.existing));
    EXPECT_EQ(OutputPermissionsFor(destination.c_str(), source.c_str()), c.expected)
        << std::oct << c.source << " " << c.existing;
  }
  fs::remove(dir_ + "/~in.png");
  // Without a picture the new file gets 0666 less the umask, 0644.
  EXPECT_EQ(OutputPermissionsFor((dir_ + "/~in.png").c_str(), nullptr), 0644u);
  // A picture that has gone by the time of the save: its owner's bits only.
  fs::remove(dir_ + "/in.png");
  // The picture was removed just above, so only its owner's read and write bits are granted.
  EXPECT_EQ(OutputPermissionsFor((dir_ + "/~in.png").c_str(), (dir_ + "/in.png").c_str()), 0600u);
}

// The pointers in argv point into names, which outlives the call; the first entry, the program's
// path, is left out of the result.
TEST(ProgramArgumentListTest, EveryArgumentArrivesAsItsOwnBytes) {
  // Names that a command line joined into one text could not carry.
  const std::vector<std::string> names = {
      "x y\" z.png", "\"lead.png", "a \"b\" c.png", "", "--", "back\\slash.png", "tab\t.png"};
  std::vector<const char*> argv = {"/usr/bin/whitetrim"};
  for (const std::string& name : names) argv.push_back(name.c_str());
  EXPECT_EQ(ProgramArguments(static_cast<int>(argv.size()), argv.data()), names);
}

// The result is the index just past the last '/', or 0 without one: in "a\\b|c/\"d\\e.png" the
// slash is at index 5, giving 6, while backslashes, bars, quotes and a drive letter do not count;
// "dir/" gives 4, its full length, so the name is empty.
TEST(FileNamesTest, OnlyASlashSeparates) {
  EXPECT_EQ(FileNameStartOf("pic.png"), 0u);
  EXPECT_EQ(FileNameStartOf("/a/b.png"), 3u);
  EXPECT_EQ(FileNameStartOf("dir/"), 4u);
  EXPECT_EQ(FileNameStartOf("a\\b|c/\"d\\e.png"), 6u);
  EXPECT_EQ(FileNameStartOf("D:\\pics\\x.png"), 0u);
}

}  // namespace
}  // namespace wt

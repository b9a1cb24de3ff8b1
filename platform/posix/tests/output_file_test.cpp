/*
 * Tests OutputFile, whose writes go to a temporary that a commit puts in the destination's place,
 * so readers see the old content until then. Abandoning, a failed write, an ending signal and
 * SIGKILL are each checked to leave the old file and no extra entry. OutputFileTest gives each
 * test a fresh folder, counts its entries and runs bodies in forked children, optionally without
 * /proc. ReplacementTest, run as root, checks that replacing a picture in place keeps its owner,
 * group, bits and extended attributes. It also checks that an unprivileged runner is refused, with
 * a stated cause, where one of those would be lost.
 */
#include "platform/output_file.h"

#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "platform/process_signals.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place and creates the folder with mode 0700; the test stops here
  // when it cannot.
  void SetUp() override {
    char pattern[] = "/tmp/whitetrim-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Write and search are given back to the folder first, because
  // MissingOrUnwritableFolderFailsCleanly leaves it at 0500, which would keep remove_all from
  // deleting its entries.
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  // The whole file as bytes; a file that cannot be opened gives an empty string.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts every entry, hidden dot-named temporaries included, which is how the tests see that
  // nothing is left beside the targets.
  size_t Entries() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  // Runs `body` in a child process and gives its wait status; with
  // `without_proc` the child first loses /proc (in a mount namespace of its
  // own), so that a temporary can only be named. Exit status 77: the system
  // would not do that.
  static int InChild(bool without_proc, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      // Private mounts first, so that unmounting /proc reaches no one else.
      if (without_proc && (unshare(CLONE_NEWNS) != 0 ||
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           umount2("/proc", MNT_DETACH) != 0)) {
        _exit(77);
      }
      // _exit rather than exit, so the child runs no atexit handlers and flushes no stdio buffers
      // copied from the test runner.
      body();
      _exit(0);
    }
    int status = 0;
    // -1 when fork failed or the wait did not return this child, which fails every status check
    // the callers make.
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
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
  // One entry: the temporary is gone after the commit.
  EXPECT_EQ(Entries(), 1u);
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back; with a umask of
  // 022 the expected mode is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string target = dir_ + "/~b.png";
  std::ofstream(target) << "old";
  {
    // The OutputFile is destroyed at the end of this block without a Commit, and the test expects
    // that to discard the temporary.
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
  // The target is a symlink to victim; were the link followed, the commit would write "x" into
  // victim.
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
    // 0500 leaves the folder readable but not writable, so no temporary can be created in it.
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    EXPECT_FALSE(out.Open(dir_ + "/~d.bmp"));
  }
  // A Commit after Opens that failed has nothing to move and must fail as well.
  EXPECT_FALSE(out.Commit());
}

TEST_F(OutputFileTest, AFailedWriteFailsTheCommitAndKeepsTheOldFile) {
  const std::string target = dir_ + "/~e.bmp";
  std::ofstream(target) << "old";
  // A file size limit makes the kernel refuse the write, as a full disk would.
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
  // process; the earlier disposition is put back afterwards.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 16 bytes: "old" fits, but the 100000 bytes cannot.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  OutputFile out;
  bool opened = out.Open(target);
  const std::string bytes(100000, 'x');
  const bool wrote = opened && out.Write(bytes.data(), bytes.size());
  const bool committed = opened && out.Commit();
  // The limit is restored before any assertion, since a failing ASSERT returns early and would
  // leave the process limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(opened);
  // Either the write or the commit may report the failure; only both succeeding is wrong.
  EXPECT_FALSE(wrote && committed);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

// With /proc the temporary has no name; without it, one named
// `.~f.png.XXXXXX` that the handler removes.
TEST_F(OutputFileTest, AnInterruptRemovesTheTemporaryAndEndsByTheSignal) {
  const std::string target = dir_ + "/~f.png";
  std::ofstream(target) << "old";
  for (const bool without_proc : {false, true}) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      const int status = InChild(without_proc, [&] {
        // Installed in the child, so the handlers never touch the test runner itself.
        PrepareProcessSignals();
        OutputFile out;
        if (!out.Open(target) || !out.Write("partial", 7)) _exit(3);
        // Without /proc the named temporary sits beside the target, making two entries; with /proc
        // only the target shows.
        if (Entries() != (without_proc ? 2u : 1u)) _exit(5);
        raise(signal_number);
        _exit(4);  // not reached: the signal ends the process
      });
      if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace to hide /proc in";
      }
      // Ending by the signal, not by an exit status, shows the handler raised it again with its
      // default action.
      ASSERT_TRUE(WIFSIGNALED(status)) << status << (without_proc ? " without /proc" : "");
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(Read(target), "old");
      EXPECT_EQ(Entries(), 1u);
    }
  }
}

// A process killed outright cannot clean up: its temporary must have had no
// name. Without /proc it is named and written as ever.
TEST_F(OutputFileTest, AProcessKilledOutrightLeavesNothing) {
  const std::string existing = dir_ + "/~g.png";
  std::ofstream(existing) << "old";
  for (const std::string& target : {existing, dir_ + "/~new.png"}) {
    // No handlers are installed: SIGKILL cannot be caught, so only a temporary with no name leaves
    // nothing behind.
    const int status = InChild(false, [&] {
      OutputFile out;
      if (!out.Open(target) || !out.Write("partial", 7)) _exit(3);
      raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(Read(existing), "old");
    EXPECT_EQ(Entries(), 1u) << target;
  }
  // Both an existing target and a new one are written and committed while the temporary must be
  // named.
  for (const std::string& target : {existing, dir_ + "/~new.png"}) {
    const int status = InChild(true, [&] {
      OutputFile out;
      if (!out.Open(target) || !out.Write("new", 3) || !out.Commit()) _exit(3);
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      GTEST_SKIP() << "no mount namespace to hide /proc in";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read(target), "new");
  }
  // Two entries, the replaced ~g.png and the new ~new.png, with no temporary left from either
  // pass.
  EXPECT_EQ(Entries(), 2u);
}

// --- a picture replaced in place --------------------------------------------

std::map<std::string, std::string> AttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  // The names come back one after another, each ended by a NUL, along with their total length; on
  // -1 the loop does not run. The l-forms read the path itself, not what a link points to.
  const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
  // Each step moves past one name and its terminating NUL.
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const std::string name = names + at;
    if (name.rfind("security.selinux", 0) == 0) continue;  // the system's label
    char value[4096];
    const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    // An attribute whose value cannot be read, or does not fit the buffer, is left out of the map.
    if (length >= 0) attributes[name] = std::string(value, static_cast<size_t>(length));
  }
  return attributes;
}

// A POSIX ACL as its attribute holds it: the owner rw-, user `reader` r--,
// the group r--, mask r--, others nothing.
std::string AclReadableBy(uint32_t reader) {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, reader}, {0x04, 4, ~0u},
                           {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  const uint32_t version = 2;
  // Each integer is appended from its own memory in host byte order: the version first, then each
  // entry as 2, 2 and 4 bytes.
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& e : entries) {
    acl.append(reinterpret_cast<const char*>(&e.tag), 2);
    acl.append(reinterpret_cast<const char*>(&e.permissions), 2);
    acl.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  return acl;
}

class ReplacementTest : public OutputFileTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to own files by others";
    OutputFileTest::SetUp();
  }
  // A picture owned so, with those bits and attributes; false when this
  // filesystem keeps no such attributes.
  bool Picture(const std::string& path, uid_t owner, gid_t group, mode_t mode,
               const std::map<std::string, std::string>& attributes = {}) {
    // The content "old" lets a test tell a replaced picture from one left alone.
    std::ofstream(path) << "old";
    // Giving files to other users and groups needs root, hence the SetUp check.
    EXPECT_EQ(chown(path.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    for (const auto& [name, value] : attributes) {
      // Any error other than ENOTSUP also fails the test; ENOTSUP means this filesystem keeps no
      // such attribute.
      if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        EXPECT_EQ(errno, ENOTSUP) << name;
        return false;
      }
    }
    return true;
  }
};

TEST_F(ReplacementTest, KeepsTheOwnerGroupBitsAndAttributesWhereACopyTakesNone) {
  const std::map<std::string, std::string> attributes = {
      {"user.note", "kept"}, {"system.posix_acl_access", AclReadableBy(23456)}};
  const std::string picture = dir_ + "/p.png";
  if (!Picture(picture, 12345, 23456, 0640, attributes)) GTEST_SKIP() << "no ACLs here";
  const std::string copy = dir_ + "/~p.png";
  OutputFile out;
  // Written by root in the copy role, the copy gets root's ownership and none of the picture's
  // attributes.
  ASSERT_TRUE(out.Open(copy, picture.c_str(), OutputRole::kCopy));
  ASSERT_TRUE(out.Write("new", 3) && out.Commit());
  // Cause() puts the reason for a refusal into the failure message.
  ASSERT_TRUE(out.Open(picture, picture.c_str(), OutputRole::kReplacement)) << out.Cause();
  ASSERT_TRUE(out.Write("new", 3) && out.Commit());

  struct stat kept {};
  ASSERT_EQ(stat(picture.c_str(), &kept), 0);
  EXPECT_EQ(Read(picture), "new");
  EXPECT_EQ(kept.st_uid, 12345u);
  EXPECT_EQ(kept.st_gid, 23456u);
  // 07777 so that setuid, setgid and sticky bits are compared too.
  EXPECT_EQ(kept.st_mode & 07777, 0640u);
  EXPECT_EQ(AttributesOf(picture), attributes);
  struct stat copied {};
  ASSERT_EQ(stat(copy.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_uid, 0u);
  EXPECT_EQ(AttributesOf(copy), (std::map<std::string, std::string>{}));
  // Two entries: the picture and its copy.
  EXPECT_EQ(Entries(), 2u);
}

// An ACL the folder would give a new file (its default ACL) is not one the
// picture had.
TEST_F(ReplacementTest, TakesNoAclFromTheFolder) {
  const std::string picture = dir_ + "/p.png";
  ASSERT_TRUE(Picture(picture, 12345, 12345, 0644));
  const std::string acl = AclReadableBy(23456);
  // A file created in this folder now would inherit this default ACL; the empty attribute map
  // after the commit shows the replacement carries none.
  if (setxattr(dir_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs here";
  }
  OutputFile out;
  ASSERT_TRUE(out.Open(picture, picture.c_str(), OutputRole::kReplacement)) << out.Cause();
  ASSERT_TRUE(out.Write("new", 3) && out.Commit());
  EXPECT_EQ(AttributesOf(picture), (std::map<std::string, std::string>{}));
  struct stat kept {};
  ASSERT_EQ(stat(picture.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0644u);
}

// Run by user 12345 (group 12345 alone): what it may and may not replace.
TEST_F(ReplacementTest, RefusesWhereSomeoneWouldLoseTheirAccess) {
  // 0777 lets the unprivileged child create its temporary in the folder.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  // Capabilities that only root may set.
  const uint32_t capabilities[] = {0x02000001, 1u << 13, 0, 0, 0};
  const std::string privileged(reinterpret_cast<const char*>(capabilities), sizeof capabilities);
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::map<std::string, std::string> attributes;
    std::string cause;  // empty: replaced, in the runner's group
  } const cases[] = {
      {"another's, group-writable", 23456, 12345, 0664, {}, "cannot keep its owner, user 23456"},
      {"own, in another group that may read", 12345, 23456, 0640, {},
       "cannot keep its group, group 23456"},
      {"own, in another group that has what all have", 12345, 23456, 0644, {}, ""},
      {"own, with capabilities", 12345, 12345, 0755, {{"security.capability", privileged}},
       "cannot keep its extended attribute security.capability"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string picture = dir_ + "/p.png";
    // A case whose attributes this filesystem cannot hold is skipped.
    if (!Picture(picture, c.owner, c.group, c.mode, c.attributes)) continue;
    // The child writes its Cause() into the pipe, and the parent reads it once the child has
    // exited.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int status = InChild(false, [&] {
      const gid_t none[] = {0};
      // Supplementary groups are dropped, then the group is set before the user, since setgid
      // would fail once the process is no longer root.
      if (setgroups(0, none) != 0 || setgid(12345) != 0 || setuid(12345) != 0) _exit(3);
      OutputFile out;
      const bool opened = out.Open(picture, picture.c_str(), OutputRole::kReplacement);
      const std::string said = opened ? "" : out.Cause();
      if (opened && !(out.Write("new", 3) && out.Commit())) _exit(4);
      // A write of zero bytes returns 0, so the replaced cases pass this check too.
      if (write(pipe_ends[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) {
        _exit(5);
      }
    });
    // With the write end closed here and the child gone, the read returns what the child wrote, or
    // 0 when it wrote nothing.
    close(pipe_ends[1]);
    char said[256];
    const ssize_t length = read(pipe_ends[0], said, sizeof said);
    close(pipe_ends[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A failed read counts as an empty cause.
    EXPECT_EQ(std::string(said, static_cast<size_t>(std::max<ssize_t>(length, 0))), c.cause);
    struct stat after {};
    ASSERT_EQ(stat(picture.c_str(), &after), 0);
    EXPECT_EQ(Read(picture), c.cause.empty() ? "new" : "old");
    EXPECT_EQ(after.st_uid, c.owner);
    // A replaced picture takes the runner's group 12345; a refused one keeps its own.
    EXPECT_EQ(after.st_gid, c.cause.empty() ? 12345u : c.group);
    // The bits are kept either way: in the third case 0644 stays 0644 while the group moves from
    // 23456 to 12345.
    EXPECT_EQ(after.st_mode & 0777, c.mode);
    EXPECT_EQ(Entries(), 1u);
    // Removed, so that the next case creates the picture afresh.
    ASSERT_EQ(unlink(picture.c_str()), 0);
  }
}

}  // namespace
}  // namespace wt

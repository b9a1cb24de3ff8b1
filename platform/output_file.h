// The one way this program writes a file.
//
// Bytes go into a new temporary file in the destination's folder (created
// exclusively, so never through a link); Commit() checks that everything was
// written, syncs, closes and puts it at the destination in one step. Until
// then the destination is untouched: a failure, or an OutputFile destroyed
// without a successful Commit(), removes the temporary and leaves any
// existing file as it was. A link planted at the destination is replaced,
// never followed.
//
// Where the system allows it (Linux, a filesystem with O_TMPFILE) the
// temporary has no name while it is written, so that even a process killed
// outright (SIGKILL) leaves nothing; Commit() gives it a name, straight at
// the destination when none is there, else a fresh hidden one renamed over
// the destination at once. Elsewhere it is named `.NAME.XXXXXX` from the
// start, and an interrupt while it is written removes it
// (process_signals.h).
//
// What the new file is given depends on its role:
// - OutputRole::kCopy (a `~NAME` output): a new file like a copy, owned by
//   whoever runs the program, with the permission bits that
//   output_permissions.h decides.
// - OutputRole::kReplacement (the picture itself, --in-place): the replaced
//   file's permission bits, and on Linux its owner, its group and every
//   extended attribute (ACLs included); on Windows its owner, ACL and
//   attributes (ReplaceFileW). Open() refuses, with the cause, where one of
//   them cannot be kept, so that nobody who could read or write the picture
//   before can no longer: the owner must be kept (only root can give a file
//   away), and the group too, unless the picture has no ACL and its group's
//   bits are those of everyone else (then the group grants nothing of its
//   own, and the runner's group, given those same bits, takes nothing
//   from anyone). An extended attribute that cannot be copied refuses
//   likewise, except a security label the temporary already has.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace wt {

// What an output is to the file it may replace.
enum class OutputRole {
  kCopy,         // a new file made from a picture, replacing only an earlier output
  kReplacement,  // the picture itself, replaced in place
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary beside `path`, with the permission bits of a copy
  // of the picture at `permission_source` (null: of a new file), and in the
  // role of a replacement what else the file at `path` has (above). False
  // when the folder cannot be written (or does not exist), or what is to be
  // kept cannot be: Cause() says which.
  [[nodiscard]] bool Open(const std::string& path, const char* permission_source = nullptr,
                          OutputRole role = OutputRole::kCopy);

  // Why the last Open() failed, in words for the user.
  const std::string& Cause() const { return cause_; }

  // Writes all the bytes; false on any failure (which Commit then reports).
  [[nodiscard]] bool Write(const void* data, size_t size);

  // Flushes, syncs, closes and puts the temporary at the destination.
  // False on any failure along the way, after which nothing is left behind.
  [[nodiscard]] bool Commit();

  // Closes and removes the temporary. Safe to call from an error exit that
  // will not return; does nothing when nothing is open.
  void Abandon();

 private:
  std::string path_;
  std::string temporary_;  // empty while the temporary has no name
  std::string cause_;
  std::FILE* stream_ = nullptr;
  OutputRole role_ = OutputRole::kCopy;
  bool failed_ = false;
};

}  // namespace wt

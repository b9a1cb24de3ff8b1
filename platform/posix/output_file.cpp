#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file_system.h"
#include "platform/output_permissions.h"
#include "platform/process_signals.h"

namespace wt::output_file_system {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `.NAME.XXXXXX` beside the destination, NUL-terminated for the calls that
// fill in its last six bytes. A short prefix keeps the name within NAME_MAX
// for any destination name that itself fits.
std::vector<char> HiddenPatternBeside(const std::string& path) {
  std::string name = NameOf(path);
  if (name.size() > 200) name.resize(200);
  const std::string pattern = FolderOf(path) + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return buffer;
}

// The link through which an open file is named again.
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file in `folder` that has no name, or -1 where the system or the
// filesystem makes none (O_TMPFILE is refused on some), or /proc, through
// which it would be named at the end, is not there.
int CreateUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat status {};
  if (stat(ProcPathOf(fd).c_str(), &status) == 0) return fd;
  close(fd);
#else
  (void)folder;
#endif
  return -1;
}

// --- what a replacement keeps ----------------------------------------------

// Extended attributes as name and value, in the order the system lists them.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Reads every attribute through `list` and `get` (the l- or f- calls, bound
// to a file); false when they cannot be read. A filesystem that has none
// has none to read.
template <typename List, typename Get>
bool ReadAttributesWith(List list, Get get, Attributes* attributes) {
  constexpr int kAttempts = 8;  // each retry follows a change made meanwhile
  std::string names;
  for (int attempt = 0;; ++attempt) {
    ssize_t got = list(nullptr, 0);
    if (got > 0) {
      names.resize(static_cast<size_t>(got));
      got = list(names.data(), names.size());
    }
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno == ENOTSUP) return true;
    if (errno != ERANGE || attempt == kAttempts) return false;
  }
  for (size_t at = 0; at < names.size();) {
    const size_t end = std::min(names.find('\0', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    std::string value;
    bool gone = false;
    for (int attempt = 0;; ++attempt) {
      ssize_t got = get(name.c_str(), nullptr, 0);
      if (got > 0) {
        value.resize(static_cast<size_t>(got));
        got = get(name.c_str(), value.data(), value.size());
      }
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno == ENODATA) {
        gone = true;  // removed since it was listed
        break;
      }
      if (errno != ERANGE || attempt == kAttempts) return false;
    }
    if (!gone) attributes->emplace_back(name, std::move(value));
  }
  return true;
}

bool ReadAttributesOf(const std::string& path, Attributes* attributes) {
  const char* file = path.c_str();
  return ReadAttributesWith([file](char* names, size_t size) {
                              return llistxattr(file, names, size);
                            },
                            [file](const char* name, void* value, size_t size) {
                              return lgetxattr(file, name, value, size);
                            },
                            attributes);
}

bool ReadAttributesOf(int fd, Attributes* attributes) {
  return ReadAttributesWith([fd](char* names, size_t size) {
                              return flistxattr(fd, names, size);
                            },
                            [fd](const char* name, void* value, size_t size) {
                              return fgetxattr(fd, name, value, size);
                            },
                            attributes);
}

const std::string* ValueOf(const Attributes& attributes, const std::string& name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// An attribute's name as a cause may show it: any byte but printable ASCII
// as '?', so that no name can forge a line.
std::string Shown(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return shown;
}

// The temporary takes every attribute of the picture and none that it has
// not: an access ACL inherited from the folder's default ACL would give
// the picture rules it never had. A security label the system gave the
// temporary is left to the system where the picture had none, and one it
// would not set is no loss when the temporary has the picture's already.
bool KeepAttributes(int fd, const std::string& path, std::string* cause) {
  Attributes picture;
  Attributes made;
  if (!ReadAttributesOf(path, &picture)) {
    *cause = "cannot read its extended attributes";
    return false;
  }
  if (!ReadAttributesOf(fd, &made)) {
    *cause = "cannot read the new file's extended attributes";
    return false;
  }
  for (const auto& [name, value] : picture) {
    const std::string* already = ValueOf(made, name);
    if (already != nullptr && *already == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      *cause = "cannot keep its extended attribute " + Shown(name);
      return false;
    }
  }
  for (const auto& [name, value] : made) {
    if (ValueOf(picture, name) != nullptr || name.rfind("security.", 0) == 0) continue;
    if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      *cause = "cannot remove the extended attribute " + Shown(name) + " it does not have";
      return false;
    }
  }
  return true;
}

// True when the picture's group gives its members nothing that everyone
// else has not: no ACL, and the group's bits are the others'. Another group
// with those bits then takes nothing from anyone and gives nothing more.
bool GroupGrantsNothingOfItsOwn(const std::string& path, const struct stat& picture) {
  if (((picture.st_mode >> 3) & 07) != (picture.st_mode & 07)) return false;
  return lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) < 0 &&
         (errno == ENODATA || errno == ENOTSUP);
}

// The temporary takes the picture's owner and group, as `cp -p` would try:
// root can set both, an owner the group to one of his own.
bool KeepOwnerAndGroup(int fd, const std::string& path, const struct stat& picture,
                       std::string* cause) {
  struct stat made {};
  if (fstat(fd, &made) != 0) {
    *cause = "cannot read the new file's owner";
    return false;
  }
  if (made.st_uid == picture.st_uid && made.st_gid == picture.st_gid) return true;
  if (fchown(fd, picture.st_uid, picture.st_gid) == 0) return true;
  if (made.st_uid != picture.st_uid) {
    *cause = "cannot keep its owner, user " + std::to_string(picture.st_uid);
    return false;
  }
  if (GroupGrantsNothingOfItsOwn(path, picture)) return true;
  *cause = "cannot keep its group, group " + std::to_string(picture.st_gid);
  return false;
}

// What the temporary takes of the picture it is to replace. A picture that
// has gone, or a link at its place (which is replaced, never followed),
// has nothing to keep.
bool KeepWhatThePictureHas(int fd, const std::string& path, std::string* cause) {
  struct stat picture {};
  if (lstat(path.c_str(), &picture) != 0 || !S_ISREG(picture.st_mode)) return true;
  // Owner first: a change of owner drops some attributes (file
  // capabilities), which are then set again.
  return KeepOwnerAndGroup(fd, path, picture, cause) && KeepAttributes(fd, path, cause);
}

// Gives the unnamed file open at `fd` the name `path`: straight there when
// nothing is, else under a fresh hidden name renamed over what is there at
// once (a link cannot replace a file).
bool NameUnnamedFile(int fd, const std::string& path) {
  const std::string target = ProcPathOf(fd);
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0 && errno == ENOENT) {
    if (linkat(AT_FDCWD, target.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;  // else one came meanwhile: replaced as below
  }
  std::vector<char> hidden = HiddenPatternBeside(path);
  if (!LinkTemporaryFile(target.c_str(), hidden.data())) return false;
  if (std::rename(hidden.data(), path.c_str()) == 0) {
    ForgetInterruptCleanupPath(hidden.data());
    return true;
  }
  RemoveTemporary(hidden.data());
  return false;
}

}  // namespace

std::FILE* CreateTemporaryBeside(const std::string& path, const char* permission_source,
                                 OutputRole role, std::string* temporary, std::string* cause) {
  temporary->clear();
  int fd = CreateUnnamedFile(FolderOf(path));
  if (fd < 0) {
    std::vector<char> pattern = HiddenPatternBeside(path);
    // Named for removal on interrupt from the moment it exists.
    fd = CreateTemporaryFile(pattern.data());
    if (fd < 0) return nullptr;
    temporary->assign(pattern.data());
  }
  // The temporary is private; it gets the output's owner, attributes and
  // bits before any byte of the picture is in it. The bits come last: an
  // ACL copied over sets them too.
  bool ready = role != OutputRole::kReplacement || KeepWhatThePictureHas(fd, path, cause);
  if (ready &&
      fchmod(fd, static_cast<mode_t>(OutputPermissionsFor(path.c_str(), permission_source))) != 0) {
    *cause = "cannot set its permission bits";
    ready = false;
  }
  std::FILE* stream = ready ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    close(fd);
    RemoveTemporary(*temporary);
    temporary->clear();
  }
  return stream;
}

bool CommitTemporary(std::FILE* stream, const std::string& temporary, const std::string& path,
                     OutputRole) {
  const int fd = fileno(stream);
  bool ok = fsync(fd) == 0;
  if (!temporary.empty()) {
    ok = (std::fclose(stream) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
      ForgetInterruptCleanupPath(temporary.c_str());
      return true;
    }
    RemoveTemporary(temporary);
    return false;
  }
  // An unnamed file is named through a descriptor of it, so one is kept
  // past the stream's close, which is checked first as for a named one.
  const int kept = ok ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  ok = (std::fclose(stream) == 0) && ok && kept >= 0;
  if (ok) ok = NameUnnamedFile(kept, path);
  if (kept >= 0) close(kept);
  return ok;
}

void RemoveTemporary(const std::string& temporary) {
  if (temporary.empty()) return;
  unlink(temporary.c_str());
  ForgetInterruptCleanupPath(temporary.c_str());
}

}  // namespace wt::output_file_system

#include "platform/posix/huge_page_heap.h"

#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>


#include <fstream>
#include <iterator>
#include <vector>

#include "platform/system_memory.h"

namespace wt {
namespace {

constexpr std::string_view kHugePageTunable = "glibc.malloc.hugetlb";

std::string ReadSmallFile(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> TunablesWithHugePageHeap(std::string_view tunables) {
  // name=value pairs, separated by colons.
  for (size_t start = 0; start <= tunables.size();) {
    size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    const std::string_view pair = tunables.substr(start, end - start);
    if (pair.substr(0, pair.find('=')) == kHugePageTunable) return std::nullopt;
    start = end + 1;
  }
  std::string added(tunables);
  if (!added.empty()) added += ':';
  return added + std::string(kHugePageTunable) + "=1";
}

bool HugePagesOnlyWhenAsked(std::string_view enabled) {
  return enabled.find("[madvise]") != std::string_view::npos;
}

// True when /proc/self/exe is this program: the system started it itself,
// not through the dynamic loader named as a command (`ld.so whitetrim ...`,
// where /proc/self/exe is the loader and the arguments would be read as a
// program to run). The loader names the program it runs in AT_EXECFN.
bool StartedAsItself() {
  const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  struct stat program {};
  struct stat executable {};
  return started != nullptr && stat(started, &program) == 0 &&
         stat("/proc/self/exe", &executable) == 0 && program.st_dev == executable.st_dev &&
         program.st_ino == executable.st_ino;
}

void UseHugePagesForLibraryMemory(const std::vector<std::string>& given,
                                  const std::function<bool()>& worth_a_start) {
  // A program with privileges the user lacks (setuid, setgid, file
  // capabilities) never starts itself again: its C library drops the
  // tunable, so it would start again for ever.
  if (getauxval(AT_SECURE) != 0 || !StartedAsItself()) return;
  // The cheap checks first: a run started again, or one the system would
  // not give the pages, never asks what the run is worth.
  const char* current = getenv("GLIBC_TUNABLES");
  const std::optional<std::string> tunables =
      TunablesWithHugePageHeap(current != nullptr ? current : "");
  if (!tunables ||
      !HugePagesOnlyWhenAsked(ReadSmallFile("/sys/kernel/mm/transparent_hugepage/enabled")) ||
      !worth_a_start()) {
    return;
  }
  const std::string previous = current != nullptr ? current : "";

  // The same arguments, byte for byte, after the name the program was
  // started by.
  std::vector<std::string> arguments = given;
  // The program's own file: /proc/self/exe is it (StartedAsItself).
  std::string name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  std::vector<char*> argv = {name.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv.data());
  // Not started again (no /proc, say): go on as started, environment as it
  // was.
  if (current != nullptr) {
    setenv("GLIBC_TUNABLES", previous.c_str(), 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace wt

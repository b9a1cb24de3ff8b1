// The whole road of a file's bytes: every loader and decoder in the
// program's order, then the trim and a save into a temporary folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/trim_driver.h"
#include "fuzz/fuzz_support.h"

namespace {

// The JPEG encoder ends the process on a side above this, as designed.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/whitetrim-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return folder;
}

void RemoveFolder() { rmdir(Folder().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder is made before the handler is registered, so that the handler
  // runs while its name still exists.
  static const bool started = (Folder(), std::atexit(RemoveFolder), true);
  (void)started;
  // The extension picks the output format; cycle through all of them.
  static const char* const kNames[] = {"in.bmp", "in.png", "in.jpg", "in.ico"};
  const std::string input = Folder() + "/" + kNames[size % 4];
  if (std::FILE* file = std::fopen(input.c_str(), "wb")) {
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (written) (void)wt::TrimOnePicture(input, wt::fuzz::kFuzzLimits);
  }
  unlink(input.c_str());
  unlink(wt::TrimmedPathOf(input).c_str());
  return 0;
}

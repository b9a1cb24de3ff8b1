// Files for unit tests: whole-file reads and writes, a private scratch
// folder, and the conformance suites beside the checkout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace wt::testing {

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with the bytes; false when they could not all be written.
[[nodiscard]] inline bool WriteFileBytes(const std::filesystem::path& path,
                                         const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A fresh folder under the system's temporary folder, removed with its
// files when the object goes.
class TempFolder {
 public:
  TempFolder() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      const fs::path candidate =
          fs::temp_directory_path() / ("whitetrim-test-" + std::to_string(random()));
      std::error_code error;
      // Only a folder made here and now: never one that was there already.
      if (fs::create_directory(candidate, error)) {
        fs::permissions(candidate, fs::perms::owner_all, error);
        folder_ = candidate.generic_string();
      }
    }
    if (folder_.empty()) throw std::runtime_error("no scratch folder");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The names of the files in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string folder_;
};

// The conformance suites: the environment's WHITETRIM_CORPUS, else the
// folder the build was configured with (test discovery runs without the
// tests' environment).
inline std::filesystem::path CorpusDir() {
  if (const char* env = std::getenv("WHITETRIM_CORPUS")) return env;
#ifdef WHITETRIM_CORPUS_DIR
  return WHITETRIM_CORPUS_DIR;
#else
  return {};
#endif
}

// The names of the files in a corpus folder, sorted; empty when absent.
inline std::vector<std::string> CorpusFiles(const std::string& folder,
                                            const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir() / folder, error)) {
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace wt::testing

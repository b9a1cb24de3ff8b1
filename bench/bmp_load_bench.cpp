// LoadBmpFile on a 5000 × 7000 24-bit BMP (105 MB, in the page cache after
// the first run) against the floor: opening the same file and reading all of
// it into fresh pixel memory of the same kind, which is what the reader does
// for rows already in the bitmap's own layout. The ratio of the two is the
// reader's overhead over plain reading.
//
//   build/bench/bmp_load_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_reader.h"
#include "codecs/bmp/bmp_writer.h"
#include "image/pixel_memory.h"

namespace wt {
namespace {

constexpr int32_t kWidth = 5000;
constexpr int32_t kHeight = 7000;

// Writes the picture once per process into a temporary folder.
const std::string& PicturePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/whitetrim-bmp-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string file = std::string(folder) + "/picture.bmp";
    const size_t stride = (kWidth * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> rows(stride * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = rows.data() + size_t(y) * stride;
      for (size_t i = 0; i < kWidth * 3; ++i) row[i] = static_cast<uint8_t>((i * 7 + y) % 250);
    }
    if (WriteBmpFile(file.c_str(), rows.data(), kWidth, kHeight, stride) == 0) std::abort();
    return file;
  }();
  return path;
}

void BM_LoadBmpFile(benchmark::State& state) {
  const std::string& path = PicturePath();
  for (auto _ : state) {
    auto bitmap = LoadBmpFile(path.c_str());
    if (!bitmap) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(bitmap.get());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * 3 * kHeight);
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string& path = PicturePath();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = lseek(fd, 0, SEEK_END);
    PixelBuffer buffer = AllocatePixels(static_cast<size_t>(size));
    if (fd < 0 || !buffer || pread(fd, buffer.get(), static_cast<size_t>(size), 0) != size) {
      state.SkipWithError("read failed");
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * 3 * kHeight);
}

BENCHMARK(BM_LoadBmpFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wt

BENCHMARK_MAIN();

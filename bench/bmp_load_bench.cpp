// DecodeBmp on a 5000 × 7000 24-bit BMP (105 MB, in the page cache after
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

#include "app/file_sink.h"
#include "app/picture_file_source.h"
#include "codecs/bmp/bmp_codec.h"
#include "core/bitmap.h"
#include "platform/output_file.h"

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
    Bitmap rows = Bitmap::Create(kWidth, kHeight, kBgr8);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = rows.Row(y);
      for (size_t i = 0; i < kWidth * 3; ++i) row[i] = static_cast<uint8_t>((i * 7 + y) % 250);
    }
    OutputFile out;
    FileSink sink(out);
    if (!out.Open(file) || !EncodeBmp(rows.View(), {}, sink).ok() || !out.Commit()) std::abort();
    return file;
  }();
  return path;
}

void BM_DecodeBmp(benchmark::State& state) {
  const std::string& path = PicturePath();
  for (auto _ : state) {
    PictureFileSource source;
    if (!source.Open(path.c_str()).ok()) state.SkipWithError("open failed");
    auto picture = DecodeBmp(source, Limits{uint64_t{4} << 30});
    if (!picture.ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(picture.ok() ? picture.value().pixels.View().pixels : nullptr);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * 3 * kHeight);
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string& path = PicturePath();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = lseek(fd, 0, SEEK_END);
    Bitmap buffer = Bitmap::Create(static_cast<int32_t>(size / 4), 1, kBgra8);
    if (fd < 0 || buffer.empty() || pread(fd, buffer.Pixels(), static_cast<size_t>(size), 0) != size) {
      state.SkipWithError("read failed");
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.Pixels());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * 3 * kHeight);
}

BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wt

BENCHMARK_MAIN();

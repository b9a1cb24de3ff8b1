// FindTrimBox on a 10000 × 10000 picture: blank, and white with a small
// centred mark, reporting nanoseconds per pixel read ("ns_per_read"). "reads"
// counts the pixels that the four scans test when the column scans go one
// column at a time; FindTrimBox reads columns in strips, which tests each
// of those pixels once and at most one strip more. The reference runs the
// column-at-a-time order over the same memory with the pixel test written
// inline: what that order costs on this machine, where each read of a
// column scan touches a new cache line.
//
//   build/bench/trim_box_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/bitmap.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

constexpr int32_t kSide = 10000;
constexpr int32_t kMark = 10;  // the mark is kMark × kMark, centred

// Pixel reads of the four scans for a mark at [m, m + kMark) on both axes.
double ReadsWithMark() {
  const double m = (kSide - kMark) / 2, last = m + kMark - 1;
  const double scan1 = m * kSide + (m + 1);             // columns 0..m-1, then down to row m
  const double scan2 = m * kSide + (m + 1);             // rows 0..m-1, then across to column m
  const double scan3 = (kSide - 1 - last) * kSide + (kSide - last);
  const double scan4 = (kSide - 1 - last) * kSide + (kSide - last);
  return scan1 + scan2 + scan3 + scan4;
}

Bitmap Prepare(int depth, bool mark) {
  Bitmap b = Bitmap::Create(kSide, kSide, depth == 32 ? PixelFormat::kBgra32 : PixelFormat::kBgr24);
  for (int32_t y = 0; y < kSide; ++y) std::memset(b.Row(y), 0xFF, b.stride());
  if (mark) {
    const int32_t m = (kSide - kMark) / 2;
    for (int32_t y = m; y < m + kMark; ++y) {
      std::memset(b.Row(y) + static_cast<size_t>(m) * (depth / 8), 0, static_cast<size_t>(kMark) * (depth / 8));
    }
  }
  return b;
}

// The four scans with the pixel test inline on the bitmap's memory.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

bool InlineTrimBox(const Bitmap& b, Box* box) {
  const size_t bytes = static_cast<size_t>(BytesPerPixel(b.format()));
  auto content = [&](int32_t x, int32_t y) {
    const uint8_t* p = b.Row(y) + static_cast<size_t>(x) * bytes;
    return (p[0] | (p[1] << 8) | (p[2] << 16)) != 0xFFFFFF;
  };
  const int32_t last = kSide - 1;
  bool found = false;
  for (int32_t x = 0; x <= last && !found; ++x)
    for (int32_t y = 0; y <= last; ++y)
      if (content(x, y)) { box->left = x; found = true; break; }
  if (!found) return false;
  [&] { for (int32_t y = 0; y <= last; ++y) for (int32_t x = 0; x <= last; ++x)
          if (content(x, y)) { box->top = y; return; } }();
  [&] { for (int32_t x = last; x >= 0; --x) for (int32_t y = last; y >= 0; --y)
          if (content(x, y)) { box->right = x; return; } }();
  [&] { for (int32_t y = last; y >= 0; --y) for (int32_t x = last; x >= 0; --x)
          if (content(x, y)) { box->bottom = y; return; } }();
  return true;
}

void Run(benchmark::State& state, bool inline_reference) {
  const int depth = static_cast<int>(state.range(0));
  const bool mark = state.range(1) != 0;
  const Bitmap bitmap = Prepare(depth, mark);
  Box box;
  for (auto _ : state) {
    if (inline_reference) {
      benchmark::DoNotOptimize(InlineTrimBox(bitmap, &box));
    } else {
      benchmark::DoNotOptimize(FindTrimBox(bitmap.View()));
    }
  }
  const double reads = mark ? ReadsWithMark() : double{kSide} * kSide;
  state.counters["reads"] = reads;
  // Seconds per read × 1e9, shown by the library as a rate inverted.
  state.counters["ns_per_read"] = benchmark::Counter(
      reads * static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FindTrimBox(benchmark::State& state) { Run(state, false); }
void BM_InlineReference(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_FindTrimBox)
    ->ArgNames({"bits", "mark"})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InlineReference)
    ->ArgNames({"bits", "mark"})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace wt

BENCHMARK_MAIN();

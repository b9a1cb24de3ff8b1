// FindTrimBox on a 10000 × 10000 picture: blank, and white with a small
// centred mark, reporting nanoseconds per pixel read ("ns_per_read"). "reads"
// counts the pixels that the four scans test when the column scans go one
// column at a time; FindTrimBox reads columns in strips, which tests each
// of those pixels once and at most one strip more. The reference runs the
// column-at-a-time order over the same memory with the pixel test written
// inline: what that order costs on this machine, where each read of a
// column scan touches a new cache line.
//
// BM_RuleVsToday sets each margin rule against today's exact search and the
// default rule in the same run (see below): "vs_today" and "vs_default" are
// the rule's time over theirs.
//
// BM_LayoutVsBgr8 searches a 600-dpi letter page (5100 × 6600, one-inch
// white margins round a block of text) held as 8-bit grey, 1-bit grey,
// 8-bit palette or 16-bit grey, against the same page as 8-bit blue, green,
// red in the same run: "vs_bgr8" is the layout's time over that one's.
//
//   build/bench/trim_box_bench
//   build/bench/trim_box_bench --benchmark_filter=RuleVsToday --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "core/bitmap.h"
#include "trim/margin_rule.h"
#include "trim/strip_scan.h"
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
  Bitmap b = Bitmap::Create(kSide, kSide, depth == 32 ? kBgra8 : kBgr8);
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
  const size_t bytes = static_cast<size_t>(BytesPerPixel(b.layout()));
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

// Today's pixel test, the one the rules replace: the colour exactly white,
// the fourth byte unread.
template <int kBytesPerPixel>
struct TodaysExact {
  static constexpr int kBytes = kBytesPerPixel;
  bool IsMargin(const uint8_t* p) const { return MakeColour(p[2], p[1], p[0]) == kWhite; }
};

// The rules measured, each on a picture whose margin it trims, with the same
// centred black mark as above.
enum RuleCase : int {
  kDefault,                 // white, exact, on a white margin
  kTolerance16,             // white within 16, margin 240..255
  kGrey,                    // #e6e6e6, exact
  kGreyTolerance16,         // #e6e6e6 within 16, margin 0xd6..0xf6
  kTransparent,             // alpha 0, margin of colours hidden under alpha 0
  kDefaultOverTransparent,  // white, exact, on that same transparent margin
};

MarginRule RuleOf(RuleCase c) {
  constexpr Colour kGreyColour = 0xE6E6E6;
  switch (c) {
    case kDefault: return {};
    case kTolerance16: return {MarginRule::Kind::kColour, kWhite, 16};
    case kGrey: return {MarginRule::Kind::kColour, kGreyColour, 0};
    case kGreyTolerance16: return {MarginRule::Kind::kColour, kGreyColour, 16};
    case kTransparent: return {MarginRule::Kind::kTransparent, kWhite, 0};
    case kDefaultOverTransparent: return {};
  }
  return {};
}

// The margin's pixel at (x, y): blue, green, red, alpha.
void MarginPixel(RuleCase c, int32_t x, int32_t y, uint8_t* bgra) {
  const int wave = (x * 7 + y * 3) % 33;  // 0..32, varied along rows and columns
  uint8_t v = 0xFF, a = 0xFF;
  switch (c) {
    case kDefault: break;
    case kTolerance16: v = static_cast<uint8_t>(0xFF - wave / 2); break;
    case kGrey: v = 0xE6; break;
    case kGreyTolerance16: v = static_cast<uint8_t>(0xE6 - 16 + wave); break;
    case kTransparent:
    case kDefaultOverTransparent: v = static_cast<uint8_t>(wave * 7), a = 0; break;
  }
  bgra[0] = bgra[1] = bgra[2] = v;
  bgra[3] = a;
}

Bitmap PrepareCase(int depth, RuleCase c) {
  const PixelLayout format = depth == 32 ? kBgra8 : kBgr8;
  Bitmap b = Bitmap::Create(kSide, kSide, format);
  const int bytes = BytesPerPixel(format);
  const int32_t m = (kSide - kMark) / 2;
  for (int32_t y = 0; y < kSide; ++y) {
    uint8_t* row = b.Row(y);
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t bgra[4];
      MarginPixel(c, x, y, bgra);
      if (x >= m && x < m + kMark && y >= m && y < m + kMark) {
        bgra[0] = bgra[1] = bgra[2] = 0;
        bgra[3] = 0xFF;
      }
      std::memcpy(row + static_cast<size_t>(x) * bytes, bgra, static_cast<size_t>(bytes));
    }
  }
  return b;
}

template <class Search>
double Seconds(Search search) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(search());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration times today's exact search and the default rule on the
// white picture of the same layout and mark, and the rule on its picture, in
// turns, so that all three meet the same load of a shared machine. The
// iteration's time is the rule's; "vs_today" and "vs_default" are its time
// over the other two.
void BM_RuleVsToday(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const RuleCase c = static_cast<RuleCase>(state.range(1));
  const Bitmap white = PrepareCase(depth, kDefault);
  const Bitmap picture = PrepareCase(depth, c);
  const MarginRule rule = RuleOf(c);
  const BitmapView white_view = white.View();
  const BitmapView view = picture.View();
  auto todays_search = [&] {
    return depth == 32 ? FindBoxBy(white_view, TodaysExact<4>{})
                       : FindBoxBy(white_view, TodaysExact<3>{});
  };
  if (FindTrimBox(view, rule) != todays_search() || FindTrimBox(white_view) != todays_search()) {
    state.SkipWithError("the rule's box differs from today's");
    return;
  }
  double today = 0, by_default = 0, with_rule = 0;
  for (auto _ : state) {
    today += Seconds(todays_search);
    by_default += Seconds([&] { return FindTrimBox(white_view); });
    const double seconds = Seconds([&] { return FindTrimBox(view, rule); });
    with_rule += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["vs_today"] = with_rule / today;
  state.counters["vs_default"] = with_rule / by_default;
  state.counters["today_ms"] = today * 1e3 / iterations;
  state.counters["default_ms"] = by_default * 1e3 / iterations;
}

BENCHMARK(BM_RuleVsToday)
    ->ArgNames({"bits", "rule"})
    ->Args({24, kDefault})
    ->Args({24, kTolerance16})
    ->Args({24, kGrey})
    ->Args({24, kGreyTolerance16})
    ->Args({32, kDefault})
    ->Args({32, kTolerance16})
    ->Args({32, kGrey})
    ->Args({32, kGreyTolerance16})
    ->Args({32, kTransparent})
    ->Args({32, kDefaultOverTransparent})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

constexpr int32_t kPageWidth = 5100, kPageHeight = 6600, kPageMargin = 600;

// Whether the page's pixel is ink: sparse dots and strokes inside the
// margins, so that each scan stops at the text's edge.
bool Ink(int32_t x, int32_t y) {
  if (x < kPageMargin || x >= kPageWidth - kPageMargin || y < kPageMargin ||
      y >= kPageHeight - kPageMargin) {
    return false;
  }
  return (x * 13 + y * 7) % 29 == 0;
}

// The page in a layout whose samples are one value a pixel (grey or a
// palette index): `paper` and `ink` at the layout's depth.
Bitmap Page(PixelLayout layout, unsigned paper, unsigned ink) {
  Bitmap b = Bitmap::Create(kPageWidth, kPageHeight, layout);
  if (layout.channels == Channels::kPalette) b.SetPalette({0xFFFFFFFF, 0xFF000000});
  const int depth = layout.depth;
  for (int32_t y = 0; y < kPageHeight; ++y) {
    uint8_t* row = b.Row(y);
    for (int32_t x = 0; x < kPageWidth; ++x) {
      const unsigned v = Ink(x, y) ? ink : paper;
      if (depth == 8) {
        row[x] = static_cast<uint8_t>(v);
      } else if (depth == 16) {
        row[2 * x] = static_cast<uint8_t>(v >> 8), row[2 * x + 1] = static_cast<uint8_t>(v);
      } else {
        const unsigned bit = static_cast<unsigned>(x) * depth;
        const unsigned shift = 8 - depth - bit % 8;
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~(((1u << depth) - 1) << shift)) |
                                            (v << shift));
      }
    }
  }
  return b;
}

enum PageLayout : int { kGrey8Page, kGrey1Page, kPalette8Page, kGrey16Page };

Bitmap PageIn(PageLayout c) {
  switch (c) {
    case kGrey8Page: return Page({Channels::kGrey, 8}, 255, 0);
    case kGrey1Page: return Page({Channels::kGrey, 1}, 1, 0);
    case kPalette8Page: return Page({Channels::kPalette, 8}, 0, 1);
    case kGrey16Page: return Page({Channels::kGrey, 16}, 0xFFFF, 0);
  }
  return {};
}

void BM_LayoutVsBgr8(benchmark::State& state) {
  Bitmap bgr_page = Bitmap::Create(kPageWidth, kPageHeight, kBgr8);
  for (int32_t y = 0; y < kPageHeight; ++y) {
    for (int32_t x = 0; x < kPageWidth; ++x) {
      std::memset(bgr_page.Row(y) + 3 * static_cast<size_t>(x), Ink(x, y) ? 0 : 255, 3);
    }
  }
  const Bitmap page = PageIn(static_cast<PageLayout>(state.range(0)));
  const BitmapView bgr_view = bgr_page.View(), view = page.View();
  if (FindTrimBox(view) != FindTrimBox(bgr_view) || !FindTrimBox(view)) {
    state.SkipWithError("the layout's box differs from the BGR8 page's");
    return;
  }
  double bgr_seconds = 0, layout_seconds = 0;
  for (auto _ : state) {
    bgr_seconds += Seconds([&] { return FindTrimBox(bgr_view); });
    const double seconds = Seconds([&] { return FindTrimBox(view); });
    layout_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["vs_bgr8"] = layout_seconds / bgr_seconds;
  state.counters["bgr8_ms"] = bgr_seconds * 1e3 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_LayoutVsBgr8)
    ->ArgNames({"page"})
    ->Arg(kGrey8Page)
    ->Arg(kGrey1Page)
    ->Arg(kPalette8Page)
    ->Arg(kGrey16Page)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace wt

BENCHMARK_MAIN();

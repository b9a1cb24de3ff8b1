// The four scans of the box search, for any pixel test: a value type with
// `kBytes` (bytes per pixel), `bool IsMargin(const uint8_t* pixel)` and
// optionally `bool IsMarginBlock(const uint8_t* pixels)` (true only when
// all kBlockPixels pixels from there are margin); or, for pixels smaller
// than a byte, one with `int32_t FirstContent(const uint8_t* row, from, to,
// step)` that reads a row itself. In a header so that the benchmark can set
// other tests against the rule's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bitmap.h"
#include "core/rect.h"
#include "trim/margin_test.h"

namespace wt {
namespace strip_scan {

// Reads a row's pixels and asks the rule's test, inlined into every scan for
// its rule and layout.
template <class Test>
struct Pixels {
  const BitmapView& view;
  Test test;

  // The first pixel of row `y` that is not margin, from `from` towards
  // `to` (excluded) in steps of `step` (1 or -1), or `to` when there is
  // none. Whole blocks of margin are passed over in one test each.
  int32_t FirstContent(int32_t y, int32_t from, int32_t to, int32_t step) const {
    const uint8_t* row = view.Row(y);
    if constexpr (requires { test.FirstContent(row, from, to, step); }) {
      return test.FirstContent(row, from, to, step);
    } else {
      return ByPixel(row, from, to, step);
    }
  }

 private:
  int32_t ByPixel(const uint8_t* row, int32_t from, int32_t to, int32_t step) const {
    int32_t x = from;
    if constexpr (requires { test.IsMarginBlock(row); }) {
      while ((to - x) * step >= kBlockPixels) {
        const int32_t first = step > 0 ? x : x - (kBlockPixels - 1);
        if (!test.IsMarginBlock(row + static_cast<size_t>(first) * Test::kBytes)) break;
        x += step * kBlockPixels;
      }
    }
    for (; x != to; x += step) {
      if (!test.IsMargin(row + static_cast<size_t>(x) * Test::kBytes)) return x;
    }
    return to;
  }
};

// The column scans read a strip of columns at a time, row by row. One column
// alone touches a new cache line at every row, and on large pictures each of
// those reads waits for memory; a strip reads each line once. Within a strip
// the column kept is the one the column-by-column order would meet first,
// and later rows read only the columns before it, so the result is the same.
// Strips start narrow and double, so the reads beyond that order stay within
// the columns already scanned (or the first strip).
constexpr int32_t kFirstStripColumns = 64;
constexpr int32_t kMaxStripColumns = 2048;

// Pixels smaller than blue, green, red read strips as many bytes wide as
// theirs (a test's `StripScale()`: pixels of it a pixel of those), since a
// strip's cost is the cache lines it touches.
template <class Test>
int32_t StripScale(const Test& test) {
  if constexpr (requires { test.StripScale(); }) {
    return test.StripScale();
  } else {
    return 1;
  }
}

inline int32_t NextStripColumns(int32_t columns, int32_t max_columns) {
  return columns < max_columns ? columns * 2 : columns;
}

// The first column, from the left (step 1) or from the right (step -1),
// holding a pixel that is not margin, or -1.
template <class Test>
int32_t FirstContentColumn(const Pixels<Test>& pixels, int32_t step) {
  const int32_t last_column = pixels.view.width - 1;
  const int32_t last_row = pixels.view.height - 1;
  const int32_t edge = step > 0 ? last_column : 0;
  const int32_t scale = StripScale(pixels.test);
  const int32_t max_columns = kMaxStripColumns * scale;
  int32_t columns = kFirstStripColumns * scale;
  for (int32_t near = step > 0 ? 0 : last_column;; columns = NextStripColumns(columns, max_columns)) {
    const int32_t beyond_near = (edge - near) * step;  // columns after `near`
    const int32_t far = beyond_near < columns ? edge : near + step * (columns - 1);
    int32_t found = -1;
    int32_t stop = far + step;  // one past the columns still worth reading
    for (int32_t y = 0; y <= last_row && found != near; ++y) {
      const int32_t x = pixels.FirstContent(y, near, stop, step);
      if (x != stop) found = stop = x;
    }
    if (found >= 0) return found;
    if (far == edge) return -1;
    near = far + step;
  }
}

// The first row from the top (step 1) or the bottom (step -1) holding
// content; the caller knows there is some.
template <class Test>
int32_t FirstContentRow(const Pixels<Test>& pixels, int32_t step) {
  const int32_t last_column = pixels.view.width - 1;
  const int32_t last_row = pixels.view.height - 1;
  const int32_t from = step > 0 ? 0 : last_column;
  const int32_t to = step > 0 ? last_column + 1 : -1;
  for (int32_t y = step > 0 ? 0 : last_row; y >= 0 && y <= last_row; y += step) {
    if (pixels.FirstContent(y, from, to, step) != to) return y;
  }
  return -1;
}

// The box of the pixels `test` does not call margin, or nothing when it
// calls them all margin; the view is not empty.
template <class Test>
std::optional<Rect> FindBoxBy(const BitmapView& view, const Test& test) {
  const Pixels<Test> pixels{view, test};
  const int32_t left = FirstContentColumn(pixels, 1);
  if (left < 0) return std::nullopt;  // the other scans could find nothing either
  const int32_t top = FirstContentRow(pixels, 1);
  const int32_t right = FirstContentColumn(pixels, -1);
  const int32_t bottom = FirstContentRow(pixels, -1);
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace strip_scan

using strip_scan::FindBoxBy;

}  // namespace wt

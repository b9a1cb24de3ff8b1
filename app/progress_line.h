// One line on standard error telling how far a batch is ("12/40
// scans/p12.png"), rewritten in place. Only for a terminal, where a person
// watches it; it is cleared before any other line is written, at the end,
// and by an ending signal (process_signals.h), so nothing of it stays. It is
// fitted to the terminal's width, since a line that wraps cannot be
// rewritten in place.
#pragma once

#include <cstddef>
#include <string>

namespace wt {

class ProgressLine {
 public:
  // Shows nothing unless `shown`.
  explicit ProgressLine(bool shown) : shown_(shown) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // "NUMBER/COUNT PATH" (TextOf).
  void Show(size_t number, size_t count, const std::string& path);
  // Takes the line away until the next Show or Restore.
  void Clear();
  // Shows the last line again, fitted to the terminal's width then, after
  // other lines were written.
  void Restore();

  // The text Show writes on a terminal `columns` wide (0: unknown, taken as
  // 80): "NUMBER/COUNT PATH", the path quoted as in every other line
  // (quoted_name.h) and, when the line would be wider than columns - 3,
  // only the end of it after "...". Each character from U+1100 on is
  // counted two columns wide, as the wide scripts are; so the line never
  // wraps, nor does the "^C" the terminal echoes after it on Ctrl-C, which
  // would push the line up where clearing the cursor's line misses it.
  static std::string TextOf(size_t number, size_t count, const std::string& path,
                            unsigned columns);

 private:
  bool shown_;
  bool visible_ = false;
  size_t number_ = 0;
  size_t count_ = 0;
  std::string path_;
};

}  // namespace wt

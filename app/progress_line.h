// One line on standard error telling how far a batch is ("12/40
// scans/p12.png"), rewritten in place. Only for a terminal, where a person
// watches it; it is cleared before any other line is written and at the end,
// so nothing of it stays.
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

  // "NUMBER/COUNT PATH", the path's end when it is long; control bytes
  // become "?".
  void Show(size_t number, size_t count, const std::string& path);
  // Takes the line away until the next Show or Restore.
  void Clear();
  // Shows the last line again after other lines were written.
  void Restore();

  // The text Show writes, for the tests.
  static std::string TextOf(size_t number, size_t count, const std::string& path);

 private:
  bool shown_;
  bool visible_ = false;
  std::string text_;
};

}  // namespace wt

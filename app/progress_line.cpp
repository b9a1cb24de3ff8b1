#include "app/progress_line.h"

#include <cstdio>

namespace wt {
namespace {

// Short enough to fit a terminal of 80 columns, so "\r" rewrites one line.
constexpr size_t kMaxPathBytes = 60;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string ProgressLine::TextOf(size_t number, size_t count, const std::string& path) {
  std::string shown = path;
  if (shown.size() > kMaxPathBytes) {
    size_t start = shown.size() - kMaxPathBytes;
    while (start < shown.size() && IsContinuationByte(shown[start])) ++start;
    shown = "..." + shown.substr(start);
  }
  // A name must not move the cursor or send the terminal a command.
  for (char& byte : shown) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
  }
  return std::to_string(number) + "/" + std::to_string(count) + " " + shown;
}

void ProgressLine::Show(size_t number, size_t count, const std::string& path) {
  text_ = TextOf(number, count, path);
  Restore();
}

void ProgressLine::Clear() {
  if (!visible_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  visible_ = false;
}

void ProgressLine::Restore() {
  if (!shown_ || text_.empty()) return;
  std::fprintf(stderr, "\r%s\033[K", text_.c_str());
  std::fflush(stderr);
  visible_ = true;
}

}  // namespace wt

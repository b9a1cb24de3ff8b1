#include "app/progress_line.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/quoted_name.h"
#include "platform/display_text.h"
#include "platform/process_signals.h"
#include "platform/standard_streams.h"

namespace wt {
namespace {

constexpr unsigned kUnknownColumns = 80;
// Columns left free at the end of the line: the terminal echoes Ctrl-C as
// "^C" where the cursor stands, and an echo that wrapped would push the line
// up, out of reach of the clearing that follows. Two for the echo, one so
// that the cursor never stands on the last column.
constexpr unsigned kFreeColumns = 3;
constexpr std::string_view kCut = "...";

// One character of the text: where it starts and how many columns it takes.
struct Character {
  size_t start;
  size_t columns;
};

// The code point of a well-formed UTF-8 sequence.
uint32_t CodePointOf(std::string_view sequence) {
  constexpr uint8_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
  uint32_t code_point = static_cast<uint8_t>(sequence[0]) & kLeadBits[sequence.size() - 1];
  for (size_t i = 1; i < sequence.size(); ++i) {
    code_point = (code_point << 6) | (static_cast<uint8_t>(sequence[i]) & 0x3F);
  }
  return code_point;
}

// The characters of UTF-8 text (a stray byte counts as one column). From
// U+1100 on, where the wide scripts begin, two columns: too many for some,
// never too few.
std::vector<Character> CharactersOf(std::string_view text) {
  constexpr uint32_t kFirstWide = 0x1100;
  std::vector<Character> characters;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text.substr(i));
    const bool wide = length > 0 && CodePointOf(text.substr(i, length)) >= kFirstWide;
    characters.push_back({i, wide ? 2u : 1u});
    i += length == 0 ? 1 : length;
  }
  return characters;
}

size_t ColumnsOf(const std::vector<Character>& characters) {
  size_t columns = 0;
  for (const Character& character : characters) columns += character.columns;
  return columns;
}

}  // namespace

std::string ProgressLine::TextOf(size_t number, size_t count, const std::string& path,
                                 unsigned columns) {
  const unsigned width = columns == 0 ? kUnknownColumns : columns;
  const size_t limit = width > kFreeColumns ? width - kFreeColumns : 0;
  const std::string counter = std::to_string(number) + "/" + std::to_string(count) + " ";
  if (counter.size() + kCut.size() >= limit) return counter.substr(0, limit);
  const std::string name = QuotedName(path);
  const std::vector<Character> characters = CharactersOf(name);
  const size_t room = limit - counter.size();
  if (ColumnsOf(characters) <= room) return counter + name;
  // The end of the name, whole characters only, after the cut mark.
  size_t used = kCut.size();
  size_t start = name.size();
  for (size_t i = characters.size(); i-- > 0;) {
    if (used + characters[i].columns > room) break;
    used += characters[i].columns;
    start = characters[i].start;
  }
  return counter + std::string(kCut) + name.substr(start);
}

void ProgressLine::Show(size_t number, size_t count, const std::string& path) {
  number_ = number;
  count_ = count;
  path_ = path;
  Restore();
}

void ProgressLine::Clear() {
  if (!visible_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  visible_ = false;
  SetTerminalLineShown(false);
}

void ProgressLine::Restore() {
  if (!shown_ || number_ == 0) return;
  const std::string text = TextOf(number_, count_, path_, ErrorStreamColumns());
  SetTerminalLineShown(true);
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  visible_ = true;
}

}  // namespace wt

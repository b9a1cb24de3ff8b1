#include "app/quoted_name.h"

#include <cstdint>

#include "platform/display_text.h"

namespace wt {
namespace {

bool IsC0OrDelete(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// U+0080 to U+009F, the C1 controls: some terminals act on them (U+009B
// starts a command as ESC [ does).
bool IsC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<uint8_t>(sequence[0]) == 0xC2 &&
         static_cast<uint8_t>(sequence[1]) <= 0x9F;
}

bool NeedsQuoting(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8SequenceLength(name.substr(i));
    if (length == 0 || IsC1Control(name.substr(i, length)) ||
        (length == 1 && IsC0OrDelete(static_cast<uint8_t>(name[i])))) {
      return true;
    }
    i += length;
  }
  return false;
}

// The byte as a backslash and three octal digits, which a shell never reads
// as more or fewer digits whatever follows.
void AppendOctal(uint8_t byte, std::string* quoted) {
  *quoted += '\\';
  *quoted += static_cast<char>('0' + (byte >> 6));
  *quoted += static_cast<char>('0' + ((byte >> 3) & 7));
  *quoted += static_cast<char>('0' + (byte & 7));
}

void AppendControl(uint8_t byte, std::string* quoted) {
  constexpr std::string_view kLetters = "abtnvfr";  // 0x07 to 0x0D
  if (byte >= 0x07 && byte <= 0x0D) {
    *quoted += '\\';
    *quoted += kLetters[byte - 0x07];
  } else {
    AppendOctal(byte, quoted);
  }
}

// The name in $'...', whatever it holds.
std::string DollarQuoted(std::string_view name) {
  std::string quoted = "$'";
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8SequenceLength(name.substr(i));
    const auto byte = static_cast<uint8_t>(name[i]);
    if (length == 0) {
      AppendOctal(byte, &quoted);
      ++i;
      continue;
    }
    const std::string_view sequence = name.substr(i, length);
    i += length;
    if (IsC1Control(sequence)) {
      for (const char part : sequence) AppendOctal(static_cast<uint8_t>(part), &quoted);
    } else if (length == 1 && IsC0OrDelete(byte)) {
      AppendControl(byte, &quoted);
    } else if (byte == '\\' || byte == '\'') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else {
      quoted += sequence;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

std::string QuotedName(std::string_view name) {
  if (!NeedsQuoting(name)) return std::string(name);
  return DollarQuoted(name);
}

std::string QuotedArgument(std::string_view text) {
  // A quote inside plain quotes would end them early.
  if (NeedsQuoting(text) || text.find('\'') != std::string_view::npos) return DollarQuoted(text);
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

}  // namespace wt

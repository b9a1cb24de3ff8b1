#include "platform/program_arguments.h"

namespace wt {
namespace {

std::string g_command_line;
int32_t g_argument_cursor = 0;
int32_t g_last_count = -1;  // the final counter of the last count-mode walk

struct Token {
  bool found = false;
  size_t begin = 0;
  size_t length = 0;
};

// One step of the walk from `*at`: skips spaces and takes the next token.
Token NextToken(std::string_view line, size_t* at) {
  size_t i = *at;
  while (i < line.size() && line[i] == ' ') ++i;
  Token token;
  if (i == line.size()) {
    *at = i;
    return token;
  }
  token.found = true;
  if (line[i] == '"') {
    token.begin = i + 1;
    const size_t close = line.find('"', token.begin);
    const size_t end = close == std::string_view::npos ? line.size() : close;
    token.length = end - token.begin;
    *at = close == std::string_view::npos ? end : close + 1;
  } else {
    token.begin = i;
    const size_t space = line.find(' ', i);
    const size_t end = space == std::string_view::npos ? line.size() : space;
    token.length = end - token.begin;
    *at = space == std::string_view::npos ? end : space + 1;
  }
  return token;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (i > 0) line += ' ';
    if (argument.empty() || argument.find(' ') != std::string_view::npos) {
      line += '"';
      line += argument;
      line += '"';
    } else {
      line += argument;
    }
  }
  g_command_line = std::move(line);
}

void SetCommandLineText(std::string text) { g_command_line = std::move(text); }
std::string_view CommandLineText() { return g_command_line; }

void ResetArgumentCursor() { g_argument_cursor = 0; }
int32_t ArgumentCursor() { return g_argument_cursor; }

std::string_view ScanCommandLine(int32_t* length) {
  const std::string_view line = g_command_line;
  int32_t counter = -1;
  size_t at = 0;
  while (at < line.size()) {
    const Token token = NextToken(line, &at);
    if (length != nullptr && counter == g_argument_cursor) {
      if (!token.found) break;
      *length = static_cast<int32_t>(token.length);
      ++g_argument_cursor;
      return line.substr(token.begin, token.length);
    }
    if (token.found) ++counter;
  }
  if (length != nullptr) *length = 0;
  g_last_count = counter;
  return {};
}

int32_t CountProgramArguments() {
  ScanCommandLine(nullptr);
  return g_last_count;
}

std::string NextProgramArgument() {
  int32_t length = 0;
  return std::string(ScanCommandLine(&length));
}

}  // namespace wt

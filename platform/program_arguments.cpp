/*
 * SplitCommandLine and JoinCommandLine apply one quoting rule in both directions: a line joined
 * from arguments without double quotes splits back to the same list, the program's name dropped.
 */
#include "platform/program_arguments.h"

namespace wt {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) break;
    // An unclosed quote runs to the end of the line; a quote just after a closing one starts the
    // next token, so "abc"def gives abc and def.
    if (line[at] == '"') {
      const size_t close = line.find('"', at + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      tokens.emplace_back(line.substr(at + 1, end - at - 1));
      at = close == std::string_view::npos ? end : close + 1;
    } else {
      // Only the space byte separates; a tab stays inside its token.
      const size_t space = line.find(' ', at);
      const size_t end = space == std::string_view::npos ? line.size() : space;
      tokens.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  // The first token is the program's name.
  if (!tokens.empty()) tokens.erase(tokens.begin());
  return tokens;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (i > 0) line += ' ';
    // The empty argument must be quoted too, or it would vanish between two spaces.
    if (argument.empty() || argument.find(' ') != std::string::npos) {
      line += '"' + argument + '"';
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace wt

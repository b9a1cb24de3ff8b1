#include "platform/file_filters.h"

#include <cstring>

namespace wt {

std::vector<FileFilter> FiltersOf(const char* filter_text) {
  std::vector<FileFilter> filters;
  if (filter_text == nullptr) return filters;
  const char* at = filter_text;
  while (*at != '\0') {
    const std::string_view description(at);
    at += description.size() + 1;
    const std::string_view patterns(at);
    if (patterns.empty()) break;
    at += patterns.size() + 1;

    FileFilter filter{std::string(description), {}};
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string_view::npos) end = patterns.size();
      if (end > start) filter.patterns.emplace_back(patterns.substr(start, end - start));
      start = end + 1;
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::string CaseInsensitivePattern(std::string_view pattern) {
  std::string glob;
  for (const char c : pattern) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (upper || lower) {
      glob += '[';
      glob += static_cast<char>(upper ? c + ('a' - 'A') : c);
      glob += static_cast<char>(upper ? c : c - ('a' - 'A'));
      glob += ']';
    } else if (c == '[') {
      glob += "[[]";
    } else if (c == '\\') {
      glob += "\\\\";
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace wt

/*
 * Builds a case-blind glob byte by byte, turning each letter into a two-case class and making "["
 * and "\" match only themselves.
 */
#include "platform/file_filters.h"

namespace wt {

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
      // "[[]" is a class holding only "["; for example, "A[" gives "[aA][[]".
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

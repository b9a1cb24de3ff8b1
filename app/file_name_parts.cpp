/*
 * Splits paths into extension, folder part and name with plain byte searches, and adds byte-level
 * lower-casing and comparison. The splitting helpers share StartOf's rule for a leading quote.
 */
#include "app/file_name_parts.h"

namespace wt {
namespace {

// Skips a leading double quote.
size_t StartOf(std::string_view path) {
  return !path.empty() && path[0] == '"' ? 1 : 0;
}

}  // namespace

std::string FileExtensionOf(std::string_view path) {
  // 'a.b/c' gives empty, since the slash comes last; '"x.png"' gives 'png'.
  const size_t stop = path.find_last_of("./\\");
  if (stop == std::string_view::npos || path[stop] != '.') return {};
  std::string_view extension = path.substr(stop + 1);
  return std::string(extension.substr(0, extension.find('"')));
}

std::string DirectoryPartOf(std::string_view path) {
  const size_t start = StartOf(path);
  // A '|' hides every separator after it, so 'a/b|c/d' gives 'a/'.
  const size_t bar = path.find('|');
  const std::string_view scanned =
      path.substr(0, bar == std::string_view::npos ? path.size() : bar);
  const size_t separator = scanned.find_last_of("/\\");
  if (separator == std::string_view::npos || separator < start) return {};
  return std::string(path.substr(start, separator + 1 - start));
}

std::string FileNamePartOf(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  // With no separator, both 'x' and '"x"' give 'x'.
  const size_t start =
      separator == std::string_view::npos ? StartOf(path) : separator + 1;
  std::string_view name = path.substr(start);
  return std::string(name.substr(0, name.find('"')));
}

std::string LowerCaseOf(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x41 && byte <= 0x5A) || (byte >= 0xC0 && byte <= 0xDE)) {
      c = static_cast<char>(byte + 0x20);
    }
  }
  return lower;
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace wt

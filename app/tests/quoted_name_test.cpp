#include "app/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace wt {
namespace {

TEST(QuotedNameTest, ExactUnlessControlBytesOrBrokenUtf8) {
  struct Case {
    std::string name;
    std::string printed;
  };
  const Case cases[] = {
      // Exact: whatever a shell would need quoted, as long as a terminal
      // shows it as it is.
      {"a.png", "a.png"},
      {"", ""},
      {"x y\" z.png", "x y\" z.png"},
      {"it's \\ $HOME *.png", "it's \\ $HOME *.png"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7.png",
       "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7.png"},
      {"\xC2\xA0nbsp.png", "\xC2\xA0nbsp.png"},  // U+00A0, just past the C1 controls
      // A line forged by a newline, and the usual controls by their letter.
      {"a\nerror: b.png: ok", "$'a\\nerror: b.png: ok'"},
      {"\a\b\t\n\v\f\r.png", "$'\\a\\b\\t\\n\\v\\f\\r.png'"},
      // A terminal's title and colours; the digits after an escape stay
      // digits of the name.
      {"\x1B]0;owned\a\x1B[31m1.png", "$'\\033]0;owned\\a\\033[31m1.png'"},
      {std::string("nul\0.png", 8), "$'nul\\000.png'"},
      {"del\x7F.png", "$'del\\177.png'"},
      {"\xC2\x9B" "31m.png", "$'\\302\\23331m.png'"},  // U+009B: ESC [ in one character
      // In quotes, the quote and the backslash are escaped; valid UTF-8
      // stays readable.
      {"it's\\\n\xC3\xA9", "$'it\\'s\\\\\\n\xC3\xA9'"},
      // Bytes outside well-formed UTF-8: stray, overlong, surrogate, cut.
      {"\xFF.png", "$'\\377.png'"},
      {"\xC0\xAF.png", "$'\\300\\257.png'"},
      {"\xED\xA0\x80.png", "$'\\355\\240\\200.png'"},
      {"cut\xE6\x97", "$'cut\\346\\227'"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuotedName(c.name), c.printed) << c.printed;
}

}  // namespace
}  // namespace wt

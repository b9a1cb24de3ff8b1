/*
 * Tests of how SplitCommandLine cuts a command line into arguments and drops the program's name,
 * and of a round trip through JoinCommandLine for arguments free of double quotes.
 */
#include "platform/program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wt {
namespace {

using Args = std::vector<std::string>;

TEST(ProgramArgumentsTest, SplitsTheCommandLine) {
  struct Case {
    std::string line;
    Args args;
  };
  // The tab case gives nothing because a tab does not separate: the whole line is one token, the
  // program's name, which is dropped. A backslash escapes nothing, so a quote after one stays in
  // the token.
  const Case cases[] = {
      {"prog", {}},
      {"prog    ", {}},
      {"\"C:\\Program Files\\wt.exe\" D:\\a.png", {"D:\\a.png"}},
      {"prog \"D:\\my pics\\a.png\"", {"D:\\my pics\\a.png"}},
      {"prog \"D:\\my pics\\a.png", {"D:\\my pics\\a.png"}},
      {"prog \"abc\"def", {"abc", "def"}},
      {"prog ab\"cd ef", {"ab\"cd", "ef"}},
      {"prog \"\" second", {"", "second"}},
      {"prog\tD:\\a.png", {}},
      {"prog   a    b", {"a", "b"}},
      {"prog \"a\"\"b\"", {"a", "b"}},
      {"prog a\\b\\\"c", {"a\\b\\\"c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// A line joined from arguments without double quotes in them splits back
// to the same arguments.
TEST(ProgramArgumentsTest, AJoinedLineSplitsBackWithoutDoubleQuotes) {
  const std::vector<std::string> names = {
      "plain.png", "with space.bmp", "", "-dash.png", "~tilde.jpg", "üñï  çødé.png",
      "tab\there.png", "a\\b.png", " lead", "trail "};
  std::vector<std::string> arguments = {"/usr/bin/whitetrim"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  // Leading and trailing spaces and the empty name survive because JoinCommandLine quotes them.
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), names);
}

}  // namespace
}  // namespace wt

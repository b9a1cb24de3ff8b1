#include "platform/program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wt {
namespace {

// Every argument of a command line, in order, as NextProgramArgument gives
// them, until it gives the empty text with the cursor standing still.
std::vector<std::string> Arguments(const std::string& line) {
  SetCommandLineText(line);
  ResetArgumentCursor();
  std::vector<std::string> out;
  for (int i = 0; i < 20; ++i) {
    const int32_t before = ArgumentCursor();
    std::string arg = NextProgramArgument();
    if (ArgumentCursor() == before) {
      EXPECT_TRUE(arg.empty());
      break;
    }
    out.push_back(arg);
  }
  return out;
}

using Args = std::vector<std::string>;

TEST(ProgramArgumentsTest, SplitsTheCommandLine) {
  struct Case {
    std::string line;
    Args args;
  };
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
  for (const Case& c : cases) EXPECT_EQ(Arguments(c.line), c.args) << c.line;
}

TEST(ProgramArgumentsTest, CountModeChangesNothing) {
  SetCommandLineText("prog a \"b c\" d");
  ResetArgumentCursor();
  EXPECT_EQ(CountProgramArguments(), 3);
  EXPECT_EQ(ArgumentCursor(), 0);
  int32_t length = -1;
  EXPECT_EQ(ScanCommandLine(&length), "a");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(ScanCommandLine(&length), "b c");
  EXPECT_EQ(length, 3);
  SetCommandLineText("prog");
  EXPECT_EQ(CountProgramArguments(), 0);
}

// The driver takes argv itself (ProgramArgumentList); a line rebuilt from
// argv without double quotes in it scans back to the same arguments.
TEST(ProgramArgumentsTest, RebuiltLineScansBackToArgvWithoutDoubleQuotes) {
  const std::vector<std::string> names = {
      "plain.png", "with space.bmp", "", "-dash.png", "~tilde.jpg", "üñï  çødé.png",
      "tab\there.png", "a\\b.png", " lead", "trail "};
  std::vector<const char*> argv = {"/usr/bin/whitetrim"};
  for (const std::string& n : names) argv.push_back(n.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  ResetArgumentCursor();
  for (const std::string& n : names) EXPECT_EQ(NextProgramArgument(), n);
}

}  // namespace
}  // namespace wt

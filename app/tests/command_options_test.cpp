#include "app/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wt {
namespace {

using Kind = CommandRequest::Kind;
using Args = std::vector<std::string>;

TEST(CommandOptionsTest, OnlyTheThreeOptionsAndTheEndOfOptions) {
  struct Case {
    Args arguments;
    Kind kind;
    Args pictures;
  };
  const Case cases[] = {
      {{}, Kind::kTrim, {}},
      {{"a.png", "b.bmp", "a.png"}, Kind::kTrim, {"a.png", "b.bmp", "a.png"}},
      {{"-h"}, Kind::kHelp, {}},
      {{"a.png", "--help"}, Kind::kHelp, {"a.png"}},
      {{"--version", "-h"}, Kind::kVersion, {}},
      {{"--", "--help", "-h", "--"}, Kind::kTrim, {"--help", "-h", "--"}},
      {{"a.png", "--", "--version"}, Kind::kTrim, {"a.png", "--version"}},
      // Anything else is a picture, however much it looks like an option.
      {{"-", "-x.png", "--helpme", "-help", "--Version", "-V", ""},
       Kind::kTrim,
       {"-", "-x.png", "--helpme", "-help", "--Version", "-V", ""}},
  };
  for (const Case& c : cases) {
    const CommandRequest request = ReadCommandOptions(c.arguments);
    EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.pictures, c.pictures) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandOptionsTest, VersionComesFromTheBuild) {
  EXPECT_EQ(VersionText().rfind("whitetrim ", 0), 0u);
  EXPECT_NE(VersionText(), "whitetrim unknown");
}

}  // namespace
}  // namespace wt

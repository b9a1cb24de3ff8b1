/*
 * Tests how ReadCommandOptions turns the program's arguments into a CommandRequest: its kind, the
 * pictures in their order, the trim and report settings, and the exact text of a usage error. Each
 * test holds a table of arguments with what is expected, and each row is read on its own, so no
 * row's options carry over to the next. The help, the try-help line and the version text are
 * checked too.
 */
#include "app/command_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace wt {
namespace {

using Kind = CommandRequest::Kind;
using Args = std::vector<std::string>;

TEST(CommandOptionsTest, HelpVersionAndTheEndOfOptions) {
  struct Case {
    Args arguments;
    Kind kind;
    Args pictures;
  };
  // After "--" every argument is a picture, "--" included, while before it -t still takes "3" as
  // its value. With --version ahead of -h the request is kVersion, and --vers is read as
  // --version.
  const Case cases[] = {
      {{}, Kind::kTrim, {}},
      {{"a.png", "b.bmp", "a.png"}, Kind::kTrim, {"a.png", "b.bmp", "a.png"}},
      {{"-h"}, Kind::kHelp, {}},
      {{"a.png", "--help"}, Kind::kHelp, {"a.png"}},
      {{"--version", "-h"}, Kind::kVersion, {}},
      {{"--vers"}, Kind::kVersion, {}},
      {{"--", "--help", "-h", "--"}, Kind::kTrim, {"--help", "-h", "--"}},
      {{"a.png", "--", "--version"}, Kind::kTrim, {"a.png", "--version"}},
      // A dash-leading name after "--", or as ./-x.png; "-" alone and the
      // empty name are pictures.
      {{"-t", "3", "--", "-x.png", "-t"}, Kind::kTrim, {"-x.png", "-t"}},
      {{"./-x.png", "-", ""}, Kind::kTrim, {"./-x.png", "-", ""}},
  };
  for (const Case& c : cases) {
    const CommandRequest request = ReadCommandOptions(c.arguments);
    // The arguments are printed with each failure, so that the failing row of the table can be
    // found.
    EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.pictures, c.pictures) << ::testing::PrintToString(c.arguments);
  }
}

// Every option in its short and long forms, with its value attached or
// apart, anywhere among the pictures.
TEST(CommandOptionsTest, EveryOptionInEachOfItsForms) {
  using Check = std::function<bool(const CommandRequest&)>;
  // Each check looks only at the fields its option sets; only nothing_set asserts that every other
  // setting kept its default.
  const Check tolerance_12 = [](const CommandRequest& r) {
    return r.settings.rule.tolerance == 12;
  };
  // Black must also leave auto_background off, which the row giving -b auto before -b black relies
  // on: an earlier auto does not survive a later colour.
  const Check black = [](const CommandRequest& r) {
    return r.settings.rule == MarginRule{MarginRule::Kind::kColour, MakeColour(0, 0, 0), 0} &&
           !r.settings.auto_background;
  };
  const Check grey = [](const CommandRequest& r) {
    return r.settings.rule.background == MakeColour(0xE6, 0xE6, 0xE6);
  };
  const Check transparent = [](const CommandRequest& r) {
    return r.settings.rule.kind == MarginRule::Kind::kTransparent;
  };
  const Check automatic = [](const CommandRequest& r) { return r.settings.auto_background; };
  const Check margin_7 = [](const CommandRequest& r) { return r.settings.kept_margin == 7; };
  // -n writes nothing without turning on --check, while --check sets both, so the two differ only
  // in the report and the exit status.
  const Check dry = [](const CommandRequest& r) {
    return r.settings.write_nothing && !r.report.check;
  };
  const Check text = [](const CommandRequest& r) { return r.report.print == PrintStyle::kText; };
  const Check json = [](const CommandRequest& r) { return r.report.print == PrintStyle::kJson; };
  const Check check = [](const CommandRequest& r) {
    return r.report.check && r.settings.write_nothing;
  };
  const Check folder = [](const CommandRequest& r) {
    return r.settings.output_place == OutputPlace::kFolder && r.settings.output_folder == "out";
  };
  const Check in_place = [](const CommandRequest& r) {
    return r.settings.output_place == OutputPlace::kInPlace;
  };
  const Check lossless = [](const CommandRequest& r) { return r.settings.lossless; };
  const Check max_effort = [](const CommandRequest& r) {
    return r.settings.effort == CompressionEffort::kMax;
  };
  const Check normal_effort = [](const CommandRequest& r) {
    return r.settings.effort == CompressionEffort::kNormal;
  };
  // The defaults when no option is given: the default rule, no kept margin, output beside the
  // picture, normal effort and nothing printed.
  const Check nothing_set = [](const CommandRequest& r) {
    return r.settings.UsesDefaultRule() && r.settings.kept_margin == 0 &&
           r.settings.output_place == OutputPlace::kBeside && !r.settings.write_nothing &&
           !r.settings.lossless && r.settings.effort == CompressionEffort::kNormal &&
           r.report.print == PrintStyle::kNone && !r.report.check;
  };
  struct Case {
    Args options;
    Check check;
  };
  // -t 012 shows that leading zeros are accepted, and --tol and --eff show that long names may be
  // shortened.
  const Case cases[] = {
      {{}, nothing_set},
      {{"-t", "12"}, tolerance_12},
      {{"-t12"}, tolerance_12},
      {{"--tolerance=12"}, tolerance_12},
      {{"--tolerance", "12"}, tolerance_12},
      {{"--tol=12"}, tolerance_12},
      {{"-t", "012"}, tolerance_12},
      {{"-b", "black"}, black},
      {{"--background=BLACK"}, black},
      {{"-b#000000"}, black},
      {{"--background", "#E6e6E6"}, grey},
      {{"-b", "transparent"}, transparent},
      {{"--background=auto"}, automatic},
      {{"-b", "auto", "-b", "black"}, black},  // the last one given counts
      {{"-m", "7"}, margin_7},
      {{"--margin=7"}, margin_7},
      {{"-m7"}, margin_7},
      {{"-n"}, dry},
      {{"--dry-run"}, dry},
      {{"--print"}, text},
      {{"--print=json"}, json},
      {{"--check"}, check},
      {{"-o", "out"}, folder},
      {{"-oout"}, folder},
      {{"--output-dir=out"}, folder},
      {{"--output-dir", "out"}, folder},
      {{"--in-place"}, in_place},
      {{"--lossless"}, lossless},
      {{"--effort=max"}, max_effort},
      {{"--effort", "max"}, max_effort},
      {{"--eff=max"}, max_effort},
      {{"--effort=max", "--effort=normal"}, normal_effort},
      // Flags bundle; the option taking a value takes the rest.
      {{"-nt12"}, [&](const CommandRequest& r) { return dry(r) && tolerance_12(r); }},
      {{"-nm", "7"}, [&](const CommandRequest& r) { return dry(r) && margin_7(r); }},
  };
  for (const Case& c : cases) {
    // With b.png after the options, the test proves that --print, whose value is optional, does
    // not take the next argument, and that a value taken apart, such as "12", is not left behind
    // as a picture.
    Args arguments = {"a.png"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("b.png");
    const CommandRequest request = ReadCommandOptions(arguments);
    EXPECT_EQ(request.kind, Kind::kTrim) << ::testing::PrintToString(c.options) << request.error;
    EXPECT_EQ(request.pictures, (Args{"a.png", "b.png"})) << ::testing::PrintToString(c.options);
    EXPECT_TRUE(c.check(request)) << ::testing::PrintToString(c.options);
  }
}

// A usage error wins over --help, wherever it stands, and names what is
// wrong; the first one found is said.
TEST(CommandOptionsTest, UnknownOptionsAndBadValuesAreUsageErrors) {
  // Each case holds the whole expected message, so the wording and the quoting are checked
  // exactly, not only the kind.
  struct Case {
    Args arguments;
    std::string error;
  };
  // -t -1 shows that a dash-leading word is still taken as the value and then rejected. -h.bmp
  // shows that a dash-leading name is read as bundled flags, which is why such a file must be
  // written ./-x.png. 2147483648 is one above the largest 32-bit signed int, and --tolerance=
  // gives an empty value that is invalid rather than missing.
  const Case cases[] = {
      {{"-v", "a.png"}, "unknown option '-v'"},
      {{"--fuzz", "5%", "x.png"}, "unknown option '--fuzz'"},
      {{"--fuzz=5%"}, "unknown option '--fuzz'"},
      {{"-nv"}, "unknown option '-v' (in '-nv')"},
      {{"-h.bmp"}, "unknown option '-.' (in '-h.bmp')"},
      {{"--helpme"}, "unknown option '--helpme'"},
      {{"--help", "-V"}, "unknown option '-V'"},
      {{"-t", "256"}, "invalid tolerance '256' (a whole number from 0 to 255)"},
      {{"-t", "-1"}, "invalid tolerance '-1' (a whole number from 0 to 255)"},
      {{"-t", "x"}, "invalid tolerance 'x' (a whole number from 0 to 255)"},
      {{"--tolerance=10%"}, "invalid tolerance '10%' (a whole number from 0 to 255)"},
      {{"--tolerance="}, "invalid tolerance '' (a whole number from 0 to 255)"},
      {{"-t"}, "option '-t' needs a value"},
      {{"a.png", "-m"}, "option '-m' needs a value"},
      {{"--margin"}, "option '--margin' needs a value"},
      {{"-m", "-2"}, "invalid margin '-2' (a whole number of pixels)"},
      {{"-m", "2147483648"}, "invalid margin '2147483648' (a whole number of pixels)"},
      {{"-b", "#12345"},
       "invalid background '#12345' (white, black, #rrggbb, transparent or auto)"},
      {{"-b", "#12345g"},
       "invalid background '#12345g' (white, black, #rrggbb, transparent or auto)"},
      {{"-b", "grey"}, "invalid background 'grey' (white, black, #rrggbb, transparent or auto)"},
      {{"--print=xml"}, "invalid --print format 'xml' (only json)"},
      {{"--effort=MAX"}, "invalid effort 'MAX' (normal or max)"},
      {{"--effort=12"}, "invalid effort '12' (normal or max)"},
      {{"--effort"}, "option '--effort' needs a value"},
      {{"--check=yes"}, "option '--check' takes no value"},
      {{"-o", ""}, "invalid output folder '' (an empty name)"},
      {{"--in-place", "-o", "out"}, "--in-place and --output-dir cannot be used together"},
      // What was typed, whole characters and all, quoted as names are.
      {{"-t", "a\nb"}, "invalid tolerance $'a\\nb' (a whole number from 0 to 255)"},
      {{"-b", "it's"}, "invalid background $'it\\'s' (white, black, #rrggbb, transparent or auto)"},
      {{"--=x"}, "unknown option '--=x'"},
      {{"--="}, "unknown option '--='"},
      {{"-\xC3\xA9"}, "unknown option '-\xC3\xA9'"},
      {{"-n\xC3\xA9.png"}, "unknown option '-\xC3\xA9' (in '-n\xC3\xA9.png')"},
      {{"-\xFF"}, "unknown option $'-\\377'"},
      {{"-\x1B[2J"}, "unknown option $'-\\033' (in $'-\\033[2J')"},
      {{"--x\ny"}, "unknown option $'--x\\ny'"},
      {{"--\xC2\x9B=1"}, "unknown option $'--\\302\\233'"},
  };
  // The last rows check how typed text is quoted. é stays one whole character, a byte outside
  // UTF-8 becomes \377, and the C1 control U+009B becomes \302\233, as QuotedArgument writes them.
  for (const Case& c : cases) {
    const CommandRequest request = ReadCommandOptions(c.arguments);
    EXPECT_EQ(request.kind, Kind::kUsageError) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(request.error, c.error) << ::testing::PrintToString(c.arguments);
  }
  // This is the line that follows every usage error on standard error.
  EXPECT_EQ(TryHelpLine(), "Try 'whitetrim --help'.");
}

// --help, the man page and the completion list every option; the help is
// checked here, the others by the end-to-end tests.
TEST(CommandOptionsTest, TheHelpListsEveryOption) {
  // The list includes ./-x.png, the help's way of naming a picture whose name starts with a dash.
  for (const char* option : {"-t, --tolerance=N", "-b, --background=COLOR", "-m, --margin=N",
                             "-o, --output-dir=DIR", "--in-place", "--lossless", "--effort=LEVEL",
                             "-n, --dry-run", "--check", "--print[=json]", "-h, --help",
                             "--version", "./-x.png"}) {
    EXPECT_NE(HelpText().find(option), std::string::npos) << option;
  }
}

TEST(CommandOptionsTest, VersionComesFromTheBuild) {
  // rfind from position 0 tests only that the text starts with the program's name and a space.
  EXPECT_EQ(VersionText().rfind("whitetrim ", 0), 0u);
  // The version must be a real one, not the text "whitetrim unknown".
  EXPECT_NE(VersionText(), "whitetrim unknown");
}

}  // namespace
}  // namespace wt

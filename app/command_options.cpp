/*
 * Turns the argument list into a CommandRequest in one walk by OptionReader. Each argument is a
 * picture, the end-of-options marker, a long option or a bundle of short ones. Each option is
 * looked up in kOptions and handed to Apply, which either stores its value in the request or
 * records a fault through Fail, which keeps only the first. After the walk, the conflict between
 * -o and --in-place is checked, and any fault turns the request into a usage error. The remaining
 * functions return the fixed texts the program prints: version, usage, help and the hint after an
 * error.
 */
#include "app/command_options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/option_values.h"
#include "app/quoted_name.h"
#include "platform/display_text.h"

#ifndef WHITETRIM_VERSION
// Used when the build defines no version, so VersionText still yields a complete line.
#define WHITETRIM_VERSION "unknown"
#endif

namespace wt {
namespace {

// One entry per option. Apply switches on it with no default case, so an option added here also
// needs a row in kOptions and a case in Apply.
enum class OptionId {
  kTolerance,
  kBackground,
  kMargin,
  kDryRun,
  kPrint,
  kCheck,
  kOutputDir,
  kInPlace,
  kLossless,
  kEffort,
  kHelp,
  kVersion,
};

// kRequired takes the text after '=', the rest of a short bundle, or else the next argument;
// kOptional is set only through '=', so '--print json' leaves 'json' as a picture.
enum class ValueUse { kNone, kRequired, kOptional /* only as --name=VALUE */ };

struct OptionDefinition {
  OptionId id;
  char short_name;  // 0: long form only
  std::string_view long_name;
  ValueUse value;
};

// The only place options are named. Both the long-name prefix search and ShortOption scan it in
// this order.
constexpr OptionDefinition kOptions[] = {
    {OptionId::kTolerance, 't', "tolerance", ValueUse::kRequired},
    {OptionId::kBackground, 'b', "background", ValueUse::kRequired},
    {OptionId::kMargin, 'm', "margin", ValueUse::kRequired},
    {OptionId::kDryRun, 'n', "dry-run", ValueUse::kNone},
    {OptionId::kPrint, 0, "print", ValueUse::kOptional},
    {OptionId::kCheck, 0, "check", ValueUse::kNone},
    {OptionId::kOutputDir, 'o', "output-dir", ValueUse::kRequired},
    {OptionId::kInPlace, 0, "in-place", ValueUse::kNone},
    {OptionId::kLossless, 0, "lossless", ValueUse::kNone},
    {OptionId::kEffort, 0, "effort", ValueUse::kRequired},
    {OptionId::kHelp, 'h', "help", ValueUse::kNone},
    {OptionId::kVersion, 0, "version", ValueUse::kNone},
};

// Linear search; long-only rows have short_name 0 and are never matched, so a NUL byte in an
// argument is reported as an unknown option.
const OptionDefinition* ShortOption(char name) {
  for (const OptionDefinition& option : kOptions) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

// Reads the arguments one by one into the request; the first fault found is
// the one reported.
class OptionReader {
 public:
  // Only a reference is kept, so the arguments must outlive the reader; ReadCommandOptions uses
  // both within one expression.
  explicit OptionReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  CommandRequest Read() {
    bool options_ended = false;
    // next_ is a member because ReadLong and ReadShortBundle advance it when an option takes the
    // following argument as its value, so that argument is not read again as a picture. It is
    // taken even when it starts with '-', as in '-o -x'.
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      // An empty argument and '-' alone are too short to be options and stay pictures, as does
      // every argument after '--'.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        request_.pictures.push_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument[1] == '-') {
        ReadLong(std::string_view(argument).substr(2));
      } else {
        ReadShortBundle(argument);
      }
    }
    // Checked after the walk, so a fault met earlier in the arguments is still the one reported;
    // either order of the two options fails.
    if (in_place_given_ && folder_given_) {
      Fail("--in-place and --output-dir cannot be used together");
    }
    // Set last, so a fault overrides any --help or --version seen before or after it.
    if (!error_.empty()) {
      request_.kind = CommandRequest::Kind::kUsageError;
      request_.error = error_;
    }
    return request_;
  }

 private:
  // Parsing goes on after a fault, but later faults are dropped, so the message names the earliest
  // problem.
  void Fail(std::string error) {
    if (error_.empty()) error_ = std::move(error);
  }

  // "--NAME", "--NAME=VALUE", "--NAME VALUE", NAME or any unambiguous start
  // of it.
  void ReadLong(std::string_view text) {
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // What was typed before any value; all of it when that is only "--".
    const std::string written = "--" + std::string(name.empty() ? text : name);
    const OptionDefinition* found = nullptr;
    int starts = 0;
    // An exact name ends the search with a single match, even after earlier prefix matches were
    // counted. Otherwise every option whose name starts with what was typed counts. An empty name,
    // as in '--=x', matches none and is reported as unknown.
    for (const OptionDefinition& option : kOptions) {
      if (option.long_name == name) {
        found = &option;
        starts = 1;
        break;
      }
      if (!name.empty() && option.long_name.starts_with(name)) {
        found = &option;
        ++starts;
      }
    }
    if (starts == 0) return Fail("unknown option " + QuotedArgument(written));
    if (starts > 1) return Fail("option " + QuotedArgument(written) + " is ambiguous");
    const std::string full = "--" + std::string(found->long_name);
    std::optional<std::string> value;
    // A value after '=' is kept even when empty: '--margin=' passes the empty text, which
    // KeptMarginOf rejects. A kOptional option written without '=' gets no value and never takes
    // the next argument.
    if (equals != std::string_view::npos) {
      if (found->value == ValueUse::kNone) return Fail("option '" + full + "' takes no value");
      value = std::string(text.substr(equals + 1));
    } else if (found->value == ValueUse::kRequired) {
      if (next_ == arguments_.size()) return Fail("option '" + full + "' needs a value");
      value = arguments_[next_++];
    }
    Apply(*found, value);
  }

  // "-abc": flags, until one that takes a value, which is the rest of the
  // argument or else the next one.
  void ReadShortBundle(const std::string& argument) {
    // '-nt8' applies -n, then gives -t the rest, '8'. '-tn' gives -t the value 'n', which fails as
    // a tolerance. A value-taking option always ends the bundle, and an unknown character stops
    // it, so later characters are not read.
    for (size_t i = 1; i < argument.size(); ++i) {
      const OptionDefinition* option = ShortOption(argument[i]);
      if (option == nullptr) {
        // The whole character typed, not one byte of it ("-é"); a byte
        // outside UTF-8 alone.
        const size_t length = std::max<size_t>(Utf8SequenceLength(argument.substr(i)), 1);
        // Appended, not "-" + text: GCC 12 warns wrongly (-Wrestrict) of that.
        std::string written = "-";
        written.append(argument, i, length);
        // The whole argument is added in parentheses only when it holds more than the unknown
        // character: for '-nx' the message names '-x' within '-nx', but for '-x' alone it names
        // only '-x'.
        const std::string within = argument.size() > 1 + length
                                       ? " (in " + QuotedArgument(argument) + ")"
                                       : std::string();
        return Fail("unknown option " + QuotedArgument(written) + within);
      }
      // Only used in the needs-a-value message; a short name is a single ASCII character, unlike
      // the unknown one above.
      const std::string written = std::string("-") + argument[i];
      if (option->value == ValueUse::kNone) {
        Apply(*option, std::nullopt);
        continue;
      }
      // Text left in the bundle is the value, so '-t8' and '-t 8' read alike.
      if (i + 1 < argument.size()) return Apply(*option, argument.substr(i + 1));
      if (next_ == arguments_.size()) return Fail("option '" + written + "' needs a value");
      return Apply(*option, arguments_[next_++]);
    }
  }

  // Precondition: a value is present for every kRequired option, which both readers ensure, so
  // those cases dereference it directly; only kPrint may get none. An invalid value leaves the
  // setting as it was and records a fault.
  void Apply(const OptionDefinition& option, const std::optional<std::string>& value) {
    TrimSettings& settings = request_.settings;
    std::string shown;
    if (value) shown = QuotedArgument(*value);
    switch (option.id) {
      case OptionId::kTolerance:
        if (const std::optional<uint8_t> tolerance = ToleranceOf(*value)) {
          settings.rule.tolerance = *tolerance;
        } else {
          Fail("invalid tolerance " + shown + " (a whole number from 0 to 255)");
        }
        return;
      case OptionId::kBackground:
        if (const std::optional<BackgroundChoice> choice = BackgroundOf(*value)) {
          // All three fields are copied for every choice, so a later -b fully replaces an earlier
          // one.
          settings.auto_background = choice->automatic;
          settings.rule.kind = choice->kind;
          settings.rule.background = choice->colour;
        } else {
          Fail("invalid background " + shown + " (white, black, #rrggbb, transparent or auto)");
        }
        return;
      case OptionId::kMargin:
        if (const std::optional<int32_t> margin = KeptMarginOf(*value)) {
          settings.kept_margin = *margin;
        } else {
          Fail("invalid margin " + shown + " (a whole number of pixels)");
        }
        return;
      case OptionId::kDryRun:
        settings.write_nothing = true;
        return;
      case OptionId::kPrint:
        if (!value) {
          request_.report.print = PrintStyle::kText;
        } else if (*value == "json") {
          request_.report.print = PrintStyle::kJson;
        } else {
          Fail("invalid --print format " + shown + " (only json)");
        }
        return;
      case OptionId::kCheck:
        request_.report.check = true;
        // Like --dry-run, --check sets write_nothing, so PlanBatch treats outputs as not written.
        settings.write_nothing = true;
        return;
      case OptionId::kOutputDir:
        // Returns before the place changes, so an empty folder leaves output_place as it was and
        // does not count as given for the conflict check.
        if (value->empty()) return Fail("invalid output folder '' (an empty name)");
        settings.output_place = OutputPlace::kFolder;
        settings.output_folder = *value;
        folder_given_ = true;
        return;
      case OptionId::kInPlace:
        // Whichever of -o and --in-place comes last sets output_place, but having both is an error
        // after the walk anyway.
        settings.output_place = OutputPlace::kInPlace;
        in_place_given_ = true;
        return;
      case OptionId::kLossless:
        settings.lossless = true;
        return;
      case OptionId::kEffort:
        if (*value == "normal") {
          settings.effort = CompressionEffort::kNormal;
        } else if (*value == "max") {
          settings.effort = CompressionEffort::kMax;
        } else {
          Fail("invalid effort " + shown + " (normal or max)");
        }
        return;
      case OptionId::kHelp:
      case OptionId::kVersion:
        // Only the first of --help and --version changes the kind. Later options are still read,
        // and their faults are still reported.
        if (request_.kind == CommandRequest::Kind::kTrim) {
          request_.kind = option.id == OptionId::kHelp ? CommandRequest::Kind::kHelp
                                                       : CommandRequest::Kind::kVersion;
        }
        return;
    }
  }

  const std::vector<std::string>& arguments_;
  size_t next_ = 0;
  CommandRequest request_;
  std::string error_;
  // Set only when the option was accepted, for the conflict check in Read.
  bool folder_given_ = false;
  bool in_place_given_ = false;
};

}  // namespace

CommandRequest ReadCommandOptions(const std::vector<std::string>& arguments) {
  return OptionReader(arguments).Read();
}

std::string VersionText() { return std::string("whitetrim ") + WHITETRIM_VERSION; }

std::string UsageLine() { return "usage: whitetrim PICTURE...  (whitetrim --help tells more)"; }

std::string TryHelpLine() { return "Try 'whitetrim --help'."; }

// One literal with embedded newlines; unlike the other texts here, it ends in a newline.
std::string HelpText() {
  return "usage: whitetrim [OPTION...] [--] [PICTURE...]\n"
         "       whitetrim -h | --help | --version\n"
         "\n"
         "Trims the white margin off each PICTURE, in order: keeps the smallest\n"
         "rectangle holding every pixel that is not margin (by default, pure white\n"
         "#FFFFFF) and writes it beside the picture as ~NAME (scans/a.png gives\n"
         "scans/~a.png), in the format the extension names: .bmp, .ico, .png,\n"
         ".jpg or .jpeg, in any case. A pixel is judged and written as it shows\n"
         "over the background; PNG, BMP and ICO keep alpha, JPEG shows it over\n"
         "the background.\n"
         "The pixels are written as they were stored, when the format can hold them.\n"
         "PNG keeps every colour type and depth, BMP palettes of 1, 4 and 8 bits;\n"
         "JPEG, BMP and ICO take the high byte of 16-bit samples.\n"
         "BMP, PNG, JPEG and ICO pictures are read, whatever their name says.\n"
         "An existing ~NAME is replaced only by a complete new one.\n"
         "\n"
         "Without a PICTURE it asks for one with an open-file dialog, shown by its\n"
         "GTK 3 module when there is a display; problems are then shown in a box\n"
         "titled \"error\" as well as on standard error.\n"
         "\n"
         "What is margin:\n"
         "  -t, --tolerance=N     a pixel within N (0-255) of the background on each\n"
         "                        channel is margin; default 0, exactly the background\n"
         "  -b, --background=COLOR  white (default), black, #rrggbb, transparent (a\n"
         "                        pixel whose alpha is at most N), or auto (the colour\n"
         "                        most of the picture's corners share)\n"
         "  -m, --margin=N        keep up to N pixels of margin on each side\n"
         "\n"
         "What is written:\n"
         "  -o, --output-dir=DIR  write DIR/~NAME (DIR must exist)\n"
         "      --in-place        replace the picture itself (not with -o); one with\n"
         "                        nothing to trim is left as it is\n"
         "      --lossless        cut a JPEG written as JPEG from its coded data,\n"
         "                        without re-encoding; up to 15 more rows and columns\n"
         "                        of margin stay at the top and left\n"
         "      --effort=LEVEL    how hard a PNG is compressed: normal (default), or\n"
         "                        max, a few percent smaller for several times the time\n"
         "  -n, --dry-run         decode and find the box; write nothing\n"
         "      --check           write nothing; list the pictures with a margin to\n"
         "                        trim on standard output; exit status 1 if any\n"
         "      --print[=json]    a line per picture on standard output:\n"
         "                        PATH: WxH+X+Y of W0xH0, or a JSON object\n"
         "\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "  --                    every argument after it is a picture, even one\n"
         "                        named -h; ./-x.png names one too\n"
         "\n"
         "Options may stand anywhere before --, short ones bundled (-nt8); they\n"
         "apply to every picture, the dialog's included. Notes on standard error\n"
         "name the background -b auto found, suggest a tolerance for a margin that\n"
         "is near-white, and tell of a picture skipped as another's output.\n"
         "\n"
         "Exit status: 0 when every picture was written (or the dialog cancelled),\n"
         "1 when any was not (with --check: also when any has a margin to trim),\n"
         "2 on a usage error, or when no picture was named and no dialog can be shown.\n";
}

}  // namespace wt

#include "app/trim_driver.h"

#include <cstdio>
#include <optional>

#include "app/picture_file_source.h"
#include "codecs/codecs.h"
#include "core/picture.h"
#include "platform/file_names.h"
#include "platform/output_file.h"
#include "trim/auto_background.h"
#include "trim/crop.h"
#include "trim/kept_margin.h"
#include "trim/near_white_hint.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

constexpr const char* kCannotLoad = "can't load image!";
constexpr const char* kBadProportions = "invalid \tproportions.\r\nwidth or height is 0!";
constexpr const char* kBlank = "kidding?!? that's a blank picture!";
constexpr const char* kCannotSave = "can't save image!";

PictureOutcome Failed(const char* message, std::string cause = {}) {
  PictureOutcome outcome;
  outcome.message = message;
  outcome.cause = std::move(cause);
  return outcome;
}

// A failure after the picture was read: its warnings and notes stay.
PictureOutcome FailedAfter(PictureOutcome&& read, const char* message, std::string cause) {
  PictureOutcome outcome = Failed(message, std::move(cause));
  outcome.warnings = std::move(read.warnings);
  outcome.notes = std::move(read.notes);
  return outcome;
}

// The extension of a file name: the text after its last dot, if it has one.
std::optional<std::string> ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

// The format the extension of the picture's name asks for.
Result<Format> OutputFormatOfPath(const std::string& path) {
  const std::string name = path.substr(FileNameStartOf(path));
  const std::optional<std::string> extension = ExtensionOfName(name);
  if (const std::optional<Format> format = extension ? OutputFormatOf(*extension) : std::nullopt) {
    return *format;
  }
  return Status(StatusCode::kNoOutputFormat,
                extension ? "no output format for \"." + *extension + "\""
                          : "no extension to name an output format");
}

std::string HexOf(Colour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(colour), GreenOf(colour),
                BlueOf(colour));
  return text;
}

// The colour formats without alpha show transparent pixels over: the one
// the margin is measured against, so the margin kept looks like the margin
// removed.
EncodeOptions EncodeOptionsFor(const MarginRule& rule) {
  EncodeOptions options;
  options.background = rule.kind == MarginRule::Kind::kColour ? rule.background : kWhite;
  return options;
}

// Finds the box the settings keep; a failure for a picture that has none.
// Notes say how the rule was chosen, or why nothing was trimmed.
PictureOutcome MeasurePicture(const Picture& picture, const TrimSettings& settings,
                              MarginRule* rule) {
  const BitmapView pixels = picture.pixels.View();
  if (pixels.width <= 0 || pixels.height <= 0) return Failed(kBadProportions);
  PictureOutcome outcome;
  *rule = settings.rule;
  if (settings.auto_background) {
    *rule = AutoMarginRule(pixels, settings.rule.tolerance);
    outcome.notes.push_back(
        "background " +
        (rule->kind == MarginRule::Kind::kTransparent ? std::string("transparent")
                                                      : HexOf(rule->background)) +
        " (from its corners)");
  }
  const Rect whole{0, 0, pixels.width, pixels.height};
  const std::optional<Rect> box = FindTrimBox(pixels, *rule);
  if (!box) return FailedAfter(std::move(outcome), kBlank, {});
  if (*box == whole && settings.UsesDefaultRule()) {
    if (const std::optional<uint8_t> tolerance = NearWhiteTolerance(pixels)) {
      outcome.notes.push_back(
          "nothing trimmed: its margin is near-white, not pure white (try -t " +
          std::to_string(*tolerance) + ")");
    }
  }
  outcome.measured = true;
  outcome.width = pixels.width;
  outcome.height = pixels.height;
  outcome.box = WithKeptMargin(*box, settings.kept_margin, pixels.width, pixels.height);
  return outcome;
}

// Cuts the JPEG's coded data to the outcome's box into the open file, the
// box growing to where the cut starts; false (with a note) when it cannot,
// and then the file is to be written afresh.
bool CutLosslessly(const ByteSource& source, const Picture& picture, OutputFile& file,
                   PictureOutcome* outcome) {
  const Result<Rect> cut = CutJpegLosslessly(source, outcome->box, picture.metadata, file);
  if (!cut.ok()) {
    outcome->notes.push_back("lossless: the JPEG data cannot be cut (" + cut.status().cause() +
                             "); re-encoded instead");
    return false;
  }
  const Rect& written = cut.value();
  const int32_t rows = outcome->box.top - written.top;
  const int32_t columns = outcome->box.left - written.left;
  if (rows != 0 || columns != 0) {
    outcome->notes.push_back("lossless: kept " + std::to_string(rows) +
                             " more rows at the top, " + std::to_string(columns) +
                             " more columns at the left");
  }
  outcome->box = written;
  return true;
}

// Writes the outcome's box of the picture to `output_path` in `format`;
// the cause says why not. The picture's file is closed before the output is
// moved into place: on Windows a file open for reading cannot be replaced,
// and --in-place replaces it.
Status WriteTrimmed(const std::string& path, const std::string& output_path, Format format,
                    std::optional<PictureFileSource>& source, const Picture& picture,
                    const MarginRule& rule, const TrimSettings& settings,
                    PictureOutcome* outcome) {
  OutputFile file;
  // The output's permission bits follow the picture's, as a copy's would;
  // a picture replaced in place keeps its own.
  const auto role =
      settings.output_place == OutputPlace::kInPlace ? OutputRole::kReplacement : OutputRole::kCopy;
  if (!file.Open(output_path, path.c_str(), role)) {
    return Status(StatusCode::kWriteFailed, file.Cause());
  }
  bool cut = false;
  if (settings.lossless) {
    if (picture.coding.jpeg && format == Format::kJpeg) {
      cut = CutLosslessly(*source, picture, file, outcome);
      if (!cut && !file.Open(output_path, path.c_str(), role)) {
        return Status(StatusCode::kWriteFailed, file.Cause());
      }
    } else {
      outcome->notes.push_back("lossless: only a JPEG written as JPEG is cut; re-encoded");
    }
  }
  if (!cut) {
    const BitmapView box = Crop(picture.pixels.View(), outcome->box);
    if (Status encoded = EncodePicture(format, box, picture.metadata, picture.coding, file,
                                       EncodeOptionsFor(rule));
        !encoded.ok()) {
      return encoded;
    }
  }
  source.reset();
  if (!file.Commit()) return Status(StatusCode::kWriteFailed, "the file could not be written");
  return Status::Ok();
}

}  // namespace

std::string TrimmedPathOf(const std::string& path) {
  const size_t name_start = FileNameStartOf(path);
  return path.substr(0, name_start) + "~" + path.substr(name_start);
}

std::string OutputPathOf(const std::string& path, const TrimSettings& settings) {
  switch (settings.output_place) {
    case OutputPlace::kBeside:
      break;
    case OutputPlace::kInPlace:
      return path;
    case OutputPlace::kFolder: {
      const std::string& folder = settings.output_folder;
      // A folder name ending in a separator takes none more.
      const bool ends_in_separator = FileNameStartOf(folder) == folder.size();
      return folder + (ends_in_separator ? "" : "/") + "~" + path.substr(FileNameStartOf(path));
    }
  }
  return TrimmedPathOf(path);
}

PictureOutcome TrimOnePicture(const std::string& path, const TrimSettings& settings,
                              const Limits& limits) {
  // Open until the output is written: a lossless cut reads the coded data
  // again.
  std::optional<PictureFileSource> source(std::in_place);
  if (Status opened = source->Open(path.c_str()); !opened.ok()) {
    return Failed(kCannotLoad, opened.cause());
  }
  Result<Picture> decoded = DecodePicture(*source, limits);
  if (!decoded.ok()) return Failed(kCannotLoad, decoded.status().cause());
  const Picture& picture = decoded.value();

  MarginRule rule;
  PictureOutcome outcome = MeasurePicture(picture, settings, &rule);
  outcome.warnings = picture.warnings;
  if (outcome.Failed()) return outcome;
  // Even a run that writes nothing says when no file could be written.
  const Result<Format> format = OutputFormatOfPath(path);
  if (!format.ok()) return FailedAfter(std::move(outcome), kCannotSave, format.status().cause());
  // A picture replaced in place is rewritten only when it loses a margin:
  // nothing else is gained, and a JPEG would lose detail each time.
  if (settings.write_nothing ||
      (settings.output_place == OutputPlace::kInPlace && !outcome.Changed())) {
    return outcome;
  }
  const std::string output_path = OutputPathOf(path, settings);
  if (const Status written = WriteTrimmed(path, output_path, format.value(), source, picture,
                                          rule, settings, &outcome);
      !written.ok()) {
    return FailedAfter(std::move(outcome), kCannotSave, written.cause());
  }
  outcome.written = true;
  outcome.output_path = output_path;
  return outcome;
}

}  // namespace wt

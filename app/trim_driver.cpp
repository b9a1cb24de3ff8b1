#include "app/trim_driver.h"

#include <cstdio>
#include <optional>

#include "app/file_sink.h"
#include "app/picture_file_source.h"
#include "app/quoted_name.h"
#include "codecs/codecs.h"
#include "core/picture.h"
#include "core/pixel_rows.h"
#include "platform/file_names.h"
#include "platform/output_file.h"
#include "trim/auto_background.h"
#include "trim/crop.h"
#include "trim/kept_margin.h"
#include "trim/near_white_hint.h"
#include "trim/trim_box.h"

namespace wt {
namespace {

constexpr const char* kCannotLoad = kCannotLoadMessage;
constexpr const char* kBadProportions = "invalid \tproportions.\r\nwidth or height is 0!";
constexpr const char* kBlank = "kidding?!? that's a blank picture!";
constexpr const char* kCannotSave = kCannotSaveMessage;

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

// An extension with its dot, in double quotes; one that is not plain text
// quoted as names are, so no byte of it reaches the terminal raw.
std::string ExtensionAsPrinted(const std::string& extension) {
  const std::string dotted = "." + extension;
  const std::string quoted = QuotedName(dotted);
  return quoted == dotted ? "\"" + dotted + "\"" : quoted;
}

// True when no pixel of the view lets the background through.
bool IsOpaque(const BitmapView& view) {
  if (!view.MayBeTransparent()) return true;
  std::vector<uint8_t> expanded;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.Row(y);
    if (view.layout != kBgra8) {
      expanded.resize(4 * static_cast<size_t>(view.width));
      ExpandRow(view, y, expanded.data());
      row = expanded.data();
    }
    for (int32_t x = 0; x < view.width; ++x) {
      if (row[4 * static_cast<size_t>(x) + 3] != 255) return false;
    }
  }
  return true;
}

// The format the extension of the picture's name asks for.
Result<Format> OutputFormatOfPath(const std::string& path) {
  const std::string name = path.substr(FileNameStartOf(path));
  const std::optional<std::string> extension = ExtensionOfName(name);
  if (const std::optional<Format> format = extension ? OutputFormatOf(*extension) : std::nullopt) {
    return *format;
  }
  return Status(StatusCode::kNoOutputFormat,
                extension ? "no output format for " + ExtensionAsPrinted(*extension)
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
EncodeOptions EncodeOptionsFor(const MarginRule& rule, CompressionEffort effort,
                               TaskPool* pool) {
  EncodeOptions options;
  options.pool = pool;
  options.effort = effort;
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

// The sides of the picture as shown that its stored top and left edges
// become under an EXIF orientation, and whether stored rows show as
// columns.
struct ShownEdges {
  const char* top;
  const char* left;
  bool turned;
};
ShownEdges ShownEdgesOf(uint8_t orientation) {
  switch (orientation) {
    case 2: return {"top", "right", false};
    case 3: return {"bottom", "right", false};
    case 4: return {"bottom", "left", false};
    case 5: return {"left", "top", true};
    case 6: return {"right", "top", true};
    case 7: return {"right", "bottom", true};
    case 8: return {"left", "bottom", true};
    default: return {"top", "left", false};
  }
}

// What a lossless cut kept beyond the box, named as the picture is shown.
std::string KeptByTheCutNote(const Rect& box, const Rect& cut, uint8_t orientation) {
  const ShownEdges shown = ShownEdgesOf(orientation);
  const char* rows = shown.turned ? " more columns at the " : " more rows at the ";
  const char* columns = shown.turned ? " more rows at the " : " more columns at the ";
  return "lossless: kept " + std::to_string(box.top - cut.top) + rows + shown.top + ", " +
         std::to_string(box.left - cut.left) + columns + shown.left;
}

// What an output in `format` leaves out of the picture shown in `box`.
std::vector<std::string> LeftOutOf(const Picture& picture, Format format, const Rect& box) {
  std::vector<std::string> left_out;
  const auto counted = [](uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
  };
  if (picture.other_frames != 0) {
    left_out.push_back("the animation's other " +
                       counted(picture.other_frames, " frame", " frames"));
  }
  if (picture.other_images != 0) {
    left_out.push_back("the icon's other " + counted(picture.other_images, " image", " images"));
  }
  // Only PNG holds 16-bit samples; only JPEG has no alpha.
  if (picture.pixels.layout().depth == 16 && format != Format::kPng) {
    left_out.push_back("the low 8 bits of its 16-bit samples");
  }
  if (format == Format::kJpeg && !IsOpaque(Crop(picture.pixels.View(), box))) {
    left_out.push_back("its transparency (JPEG output has none)");
  }
  return left_out;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Why a picture may not be replaced in place by its trimmed form, if it
// may not: the form would not hold everything the picture showed.
std::optional<std::string> InPlaceRefusal(const Picture& picture,
                                          const std::vector<std::string>& left_out) {
  if (picture.filled_in) {
    return std::string("a damaged picture is not replaced in place: its missing part was "
                       "filled in, and the file may yet be completed");
  }
  if (!left_out.empty()) return "in place it would lose " + Joined(left_out);
  return std::nullopt;
}

// Writes the outcome's box of the picture to `output_path` in `format`;
// the cause says why not. With a planned lossless cut the JPEG's coded data
// is cut instead, unless the transform refuses the data (then `exact_box`
// is encoded, with a note). The picture's file is closed before the output
// is moved into place: on Windows a file open for reading cannot be
// replaced, and --in-place replaces it.
Status WriteTrimmed(const std::string& path, const std::string& output_path, Format format,
                    std::optional<PictureFileSource>& source, const Picture& picture,
                    const EncodeOptions& options, OutputRole role,
                    const std::optional<Rect>& planned_cut, const Rect& exact_box,
                    const Limits& limits, PictureOutcome* outcome) {
  OutputFile file;
  if (!file.Open(output_path, path.c_str(), role)) {
    return Status(StatusCode::kWriteFailed, file.Cause());
  }
  FileSink sink(file);
  bool cut = false;
  if (planned_cut) {
    const Result<Rect> written =
        CutJpegLosslessly(*source, exact_box, picture.metadata, limits, sink);
    if (written.ok()) {
      cut = true;
      if (written.value() != *planned_cut) {
        return Status(StatusCode::kWriteFailed, "the lossless cut wrote an unplanned box");
      }
    } else if (written.status().code() == StatusCode::kWriteFailed) {
      // A write that fails is no reason to re-encode: a smaller file might
      // fit where the cut did not, and replace the picture with less.
      return written.status();
    } else {
      outcome->notes.push_back("lossless: the JPEG data cannot be cut (" +
                               written.status().cause() + "); re-encoded instead");
      outcome->box = exact_box;
      if (!file.Open(output_path, path.c_str(), role)) {
        return Status(StatusCode::kWriteFailed, file.Cause());
      }
    }
  }
  if (!cut) {
    const BitmapView box = Crop(picture.pixels.View(), outcome->box);
    if (Status encoded =
            EncodePicture(format, box, picture.metadata, picture.coding, sink, options);
        !encoded.ok()) {
      return encoded;
    }
  } else if (outcome->box != exact_box) {
    outcome->notes.push_back(KeptByTheCutNote(exact_box, outcome->box,
                                              picture.metadata.orientation));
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
                              const Limits& limits, TaskPool* pool) {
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
  // A lossless cut holds more than the box: what it holds is what is
  // written, and what says whether anything is trimmed at all.
  const Rect exact_box = outcome.box;
  std::optional<Rect> planned_cut;
  if (settings.lossless) {
    if (format.value() == Format::kJpeg) planned_cut = LosslessCutOf(picture.coding, exact_box);
    if (planned_cut) {
      outcome.box = *planned_cut;
    } else {
      outcome.notes.push_back(picture.coding.jpeg && format.value() == Format::kJpeg
                                  ? "lossless: this JPEG's coding is not cut; re-encoded"
                                  : "lossless: only a JPEG written as JPEG is cut; re-encoded");
    }
  }
  // A picture replaced in place is rewritten only when it loses a margin:
  // nothing else is gained, and a JPEG would lose detail each time.
  const bool in_place = settings.output_place == OutputPlace::kInPlace;
  if (in_place && !outcome.Changed()) return outcome;
  // What the output would leave out matters only to a picture replaced in
  // place (even in a dry run, which says it would be refused) and to an
  // output written.
  if (settings.write_nothing && !in_place) return outcome;
  const std::vector<std::string> left_out = LeftOutOf(picture, format.value(), exact_box);
  if (in_place) {
    if (const std::optional<std::string> refusal = InPlaceRefusal(picture, left_out)) {
      return FailedAfter(std::move(outcome), kCannotSave, *refusal);
    }
  }
  if (settings.write_nothing) return outcome;
  const std::string output_path = OutputPathOf(path, settings);
  // A copy's permission bits follow the picture's; a picture replaced in
  // place keeps its own, and its owner, group and attributes.
  const OutputRole role = in_place ? OutputRole::kReplacement : OutputRole::kCopy;
  if (const Status written =
          WriteTrimmed(path, output_path, format.value(), source, picture,
                       EncodeOptionsFor(rule, settings.effort, pool), role, planned_cut,
                       exact_box, limits, &outcome);
      !written.ok()) {
    return FailedAfter(std::move(outcome), kCannotSave, written.cause());
  }
  if (!left_out.empty()) outcome.notes.push_back("left out: " + Joined(left_out));
  outcome.written = true;
  outcome.output_path = output_path;
  return outcome;
}

}  // namespace wt

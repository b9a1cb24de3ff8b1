#include "app/trim_driver.h"

#include <optional>

#include "app/picture_file_source.h"
#include "codecs/codecs.h"
#include "core/picture.h"
#include "platform/file_names.h"
#include "platform/output_file.h"
#include "trim/crop.h"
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

// The extension of a file name: the text after its last dot, if it has one.
std::optional<std::string> ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string TrimmedPathOf(const std::string& path) {
  const size_t name_start = FileNameStartOf(path);
  return path.substr(0, name_start) + "~" + path.substr(name_start);
}

Result<Picture> LoadImageFile(const std::string& path, const Limits& limits) {
  PictureFileSource source;
  if (Status opened = source.Open(path.c_str()); !opened.ok()) return opened;
  return DecodePicture(source, limits);
}

Status SaveImageFile(const std::string& path, const BitmapView& box,
                     const PictureMetadata& metadata, const SourceCoding& coding) {
  const std::string name = path.substr(FileNameStartOf(path));
  const std::optional<std::string> extension = ExtensionOfName(name);
  const std::optional<Format> format =
      extension ? OutputFormatOf(*extension) : std::optional<Format>();
  if (!format) {
    return Status(StatusCode::kNoOutputFormat,
                  extension ? "no output format for \"." + *extension + "\""
                            : "no extension to name an output format");
  }
  OutputFile file;
  // The output's permission bits follow the picture's, as a copy's would.
  if (!file.Open(TrimmedPathOf(path), path.c_str())) {
    return Status(StatusCode::kWriteFailed, "cannot create a file in its folder");
  }
  if (Status encoded = EncodePicture(*format, box, metadata, coding, file, EncodeOptions{});
      !encoded.ok()) {
    return encoded;
  }
  if (!file.Commit()) return Status(StatusCode::kWriteFailed, "the file could not be written");
  return Status::Ok();
}

PictureOutcome TrimOnePicture(const std::string& path, const Limits& limits) {
  Result<Picture> decoded = LoadImageFile(path, limits);
  if (!decoded.ok()) return Failed(kCannotLoad, decoded.status().cause());
  const Picture& picture = decoded.value();
  const BitmapView pixels = picture.pixels.View();

  PictureOutcome outcome;
  if (pixels.width <= 0 || pixels.height <= 0) {
    outcome = Failed(kBadProportions);
  } else if (const std::optional<Rect> box =
                 picture.keep_whole ? Rect{0, 0, pixels.width, pixels.height}
                                    : FindTrimBox(pixels)) {
    const Status saved = SaveImageFile(path, Crop(pixels, *box), picture.metadata, picture.coding);
    outcome = saved.ok() ? PictureOutcome{true, {}, {}, {}} : Failed(kCannotSave, saved.cause());
  } else {
    outcome = Failed(kBlank);
  }
  outcome.warnings = picture.warnings;
  return outcome;
}

}  // namespace wt

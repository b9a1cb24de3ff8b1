#include "app/trim_driver.h"

#include <cstdio>

#include "app/batch_trim.h"
#include "app/command_options.h"
#include "app/file_name_parts.h"
#include "app/quoted_name.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/png/png_codec.h"
#include "draw/drawing.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/image_loading.h"
#include "image/image_saving.h"
#include "image/image_table.h"
#include "platform/dialogs.h"
#include "platform/file_names.h"
#include "platform/output_permissions.h"
#include "platform/process_signals.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"

namespace wt {
namespace {

constexpr const char* kTitle = "error";
// The usual three first, then every extension of a format that is read
// (the dialogs match them in any case).
constexpr const char* kPattern =
    "*.bmp;*.jpg;*.png|*.bmp;*.jpg;*.png|"
    "*.bmp;*.jpg;*.jpeg;*.png;*.ico|*.bmp;*.jpg;*.jpeg;*.png;*.ico";

PictureOutcome Failed(const char* text) {
  PictureOutcome outcome;
  outcome.message = text;
  return outcome;
}

// The lines of a summary box beyond which the rest is only counted, so that
// the box fits on a screen; standard error has every line.
constexpr size_t kMaxSummaryLines = 20;

// The extension of a file name: the text after its last dot.
std::string ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The FormatId and flags for a lower-cased extension; false for any other.
bool FormatOf(const std::string& extension, FormatId* format, uint32_t* flags) {
  if (TextEquals(extension, "bmp")) {
    *format = kBmpFormat;
    *flags = 7;
  } else if (TextEquals(extension, "jpg") || TextEquals(extension, "jpeg")) {
    *format = kJpegFormat;
    *flags = 10;
  } else if (TextEquals(extension, "png")) {
    *format = kPngFormat;
    *flags = 7;
  } else {
    return false;
  }
  return true;
}

// The column scans read a strip of columns at a time, row by row. One column
// alone touches a new cache line at every row, and on large pictures each of
// those reads waits for memory; a strip reads each line once. Within a strip
// the column kept is the one the column-by-column order would meet first,
// and later rows read only the columns before it, so the result is the same.
// Strips start narrow and double, so the reads beyond that order stay within
// the columns already scanned (or the first strip).
constexpr int32_t kFirstStripColumns = 64;
constexpr int32_t kMaxStripColumns = 2048;

int32_t NextStripColumns(int32_t columns) {
  return columns < kMaxStripColumns ? columns * 2 : columns;
}

// The first column, from the left (step 1) or from the right (step -1),
// holding a pixel other than BackgroundColour, or -1.
int32_t FirstContentColumn(int32_t last_column, int32_t last_row, int32_t step) {
  const int32_t edge = step > 0 ? last_column : 0;
  int32_t columns = kFirstStripColumns;
  for (int32_t near = step > 0 ? 0 : last_column;; columns = NextStripColumns(columns)) {
    const int32_t beyond_near = (edge - near) * step;  // columns after `near`
    const int32_t far = beyond_near < columns ? edge : near + step * (columns - 1);
    int32_t found = -1;
    int32_t stop = far + step;  // one past the columns still worth reading
    for (int32_t y = 0; y <= last_row && found != near; ++y) {
      for (int32_t x = near; x != stop; x += step) {
        if (ReadPixel(x, y) != BackgroundColour) {
          found = x;
          stop = x;
          break;
        }
      }
    }
    if (found >= 0) return found;
    if (far == edge) return -1;
    near = far + step;
  }
}

}  // namespace

void StartUp() {
  InitDrawingDefaults();
  InitDecoderList();
  InitEncoderList();
  InitImageStore();
  ResetArgumentCursor();
  RegisterJpegDecoder();
  RegisterPngDecoder();
  RegisterJpegEncoder();
  RegisterPngEncoder();
}

void ShutDown() { ReleaseAllImages(); }

bool FindTrimBox(int32_t last_column, int32_t last_row, TrimBox* box) {
  BeginDrawing(ImageDrawTarget(0));
  const int32_t left = FirstContentColumn(last_column, last_row, 1);
  const bool found = left >= 0;
  if (found) {
    box->left = left;
    [&] {
      for (int32_t y = 0; y <= last_row; ++y) {
        for (int32_t x = 0; x <= last_column; ++x) {
          if (ReadPixel(x, y) != BackgroundColour) { box->top = y; return; }
        }
      }
    }();
    box->right = FirstContentColumn(last_column, last_row, -1);
    [&] {
      for (int32_t y = last_row; y >= 0; --y) {
        for (int32_t x = last_column; x >= 0; --x) {
          if (ReadPixel(x, y) != BackgroundColour) { box->bottom = y; return; }
        }
      }
    }();
  }
  EndDrawing();
  return found;
}

std::string TrimmedPathOf(const std::string& path) {
  const size_t name_start = FileNameStartOf(path);
  return path.substr(0, name_start) + "~" + path.substr(name_start);
}

PictureOutcome TrimOnePicture(const std::string& path) {
  PictureOutcome outcome;
  const uint32_t damaged_before = JpegDamagedPictures();
  if (LoadImageFile(0, path.c_str()) == 0) {
    outcome = Failed("can't load image!");
  } else {
    const bool damaged = JpegDamagedPictures() != damaged_before;
    outcome = TrimLoadedPicture(path);
    if (damaged) outcome.warning = "damaged JPEG data; the missing part is filled";
  }
  ReleaseAllImages();
  return outcome;
}

PictureOutcome TrimLoadedPicture(const std::string& path) {
  const int32_t width = ImageWidthOf(0);
  const int32_t height = ImageHeightOf(0);
  if (width <= 0 || height <= 0) {
    return Failed("invalid \tproportions.\r\nwidth or height is 0!");
  }
  TrimBox box;
  if (!FindTrimBox(width - 1, height - 1, &box)) {
    return Failed("kidding?!? that's a blank picture!");
  }
  const int32_t trimmed_width = box.right - box.left + 1;
  const int32_t trimmed_height = box.bottom - box.top + 1;
  if (CreateBlankImage(1, trimmed_width, trimmed_height) == 0) {
    return Failed("can't create image!");
  }
  CarryImageMetadata(0, 1);
  BeginDrawing(ImageDrawTarget(1));
  BlitImage(ImageHandleOf(0), -box.left, -box.top);
  EndDrawing();

  FormatId format = kBmpFormat;
  uint32_t flags = 0;
  const std::string name = path.substr(FileNameStartOf(path));
  if (!FormatOf(LowerCaseOf(ExtensionOfName(name)), &format, &flags)) {
    return Failed("can't save image!");
  }
  // The output's permission bits follow the picture's.
  SetOutputSource(path.c_str());
  const int saved = SaveImageFile(1, TrimmedPathOf(path).c_str(), format, flags);
  SetOutputSource(nullptr);
  if (saved == 0) return Failed("can't save image!");
  PictureOutcome written;
  written.written = true;
  return written;
}

void OutcomeReport::Add(const std::string& path, const PictureOutcome& outcome) {
  const std::string name = QuotedName(path);
  if (!outcome.warning.empty()) {
    std::fprintf(stderr, "warning: %s: %s\n", name.c_str(), outcome.warning.c_str());
    std::fflush(stderr);
  }
  if (outcome.written) return;
  ++failures_;
  if (!several_) {
    ShowMessageBox(kTitle, outcome.message.c_str());
    return;
  }
  std::fprintf(stderr, "%s: %s: %s\n", kTitle, name.c_str(), outcome.message.c_str());
  std::fflush(stderr);
  if (failures_ <= kMaxSummaryLines) {
    summary_ += name + ": " + outcome.message + "\n";
  }
}

int OutcomeReport::Finish() {
  if (failures_ == 0) return kExitDone;
  if (several_) {
    std::string text = summary_;
    if (failures_ > kMaxSummaryLines) {
      text += "... and " + std::to_string(failures_ - kMaxSummaryLines) + " more\n";
    }
    text.pop_back();  // the last line break
    ShowMessageWindow(kTitle, text.c_str());
  }
  return kExitError;
}

int TrimPictures(const std::vector<std::string>& paths) { return TrimPictureBatch(paths); }

int TrimPicture(std::string path) {
  if (TextEquals(path, "")) {
    if (!DialogsAvailable()) {
      std::fprintf(stderr, "%s\n", UsageLine().c_str());
      return kExitUsage;
    }
    path = AskOpenFileName("choooose", "", kPattern, 0);
    if (TextEquals(path, "")) return kExitDone;
  }
  return TrimPictures({path});
}

int RunWhitetrim() {
  ReserveStandardStreams();
  PrepareProcessSignals();
  const CommandRequest request = ReadCommandOptions(ProgramArgumentList());
  if (request.kind == CommandRequest::Kind::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitError;
  }
  if (request.kind == CommandRequest::Kind::kVersion) {
    std::printf("%s\n", VersionText().c_str());
    return std::fflush(stdout) == 0 ? kExitDone : kExitError;
  }
  StartUp();
  // No picture, or one empty name, asks for one.
  const int status = request.pictures.size() <= 1
                         ? TrimPicture(request.pictures.empty() ? "" : request.pictures[0])
                         : TrimPictures(request.pictures);
  ShutDown();
  return status;
}

}  // namespace wt

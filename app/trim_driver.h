// The trim driver: start-up, the trim flow for each picture named, shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bitmap.h"

namespace wt {

// The colour treated as margin.
inline constexpr Colour BackgroundColour = 0xFFFFFF;

// Leftmost column, topmost row, rightmost column and bottommost row holding
// a pixel that is not BackgroundColour; all inclusive.
struct TrimBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Exit statuses.
inline constexpr int kExitDone = 0;     // every picture written, or dialog cancelled
inline constexpr int kExitError = 1;    // after any "error" message
inline constexpr int kExitUsage = 2;    // no picture named and no dialog possible

// Start-up in its order: drawing defaults, decoder and encoder lists, image
// table, argument cursor, codecs (JPEG decoder, PNG decoder, JPEG encoder,
// PNG encoder).
void StartUp();
// Releases every image.
void ShutDown();

// Scans the picture in slot 0 (last column and last row given) through the
// drawing layer. False when no pixel differs from BackgroundColour (then
// only the first scan has run).
bool FindTrimBox(int32_t last_column, int32_t last_row, TrimBox* box);

// The output path: the picture's folder, "~", its file name, split by this
// system's path rules (only "/" on Linux).
std::string TrimmedPathOf(const std::string& path);

// What became of one picture.
struct PictureOutcome {
  bool written = false;
  std::string message;  // the "error" text when it was not written
  std::string warning;  // a notice about the picture, written or not
};

// Loads, trims and saves one picture. StartUp must have run. Shows and
// prints nothing; the image table is empty again afterwards.
PictureOutcome TrimOnePicture(const std::string& path);

// The flow from the size check on, for the picture already in slot 0:
// trims it into slot 1 and saves it at TrimmedPathOf(path).
PictureOutcome TrimLoadedPicture(const std::string& path);

// Tells the user what became of each picture, in the order they are added,
// and yields the exit status. With one picture a failure is its message
// ("error: TEXT" on standard error, and a box where dialogs can be shown).
// With several, each failure is a line "error: PATH: TEXT" at once, and
// Finish shows one box listing them all.
class OutcomeReport {
 public:
  explicit OutcomeReport(size_t pictures) : several_(pictures > 1) {}
  void Add(const std::string& path, const PictureOutcome& outcome);
  int Finish();

 private:
  bool several_;
  size_t failures_ = 0;
  std::string summary_;  // "PATH: TEXT" lines for the box
};

// Trims every picture and reports them in order (TrimPictureBatch).
int TrimPictures(const std::vector<std::string>& paths);

// The flow for one path as given (empty: ask with the open-file dialog, or
// a usage error when none can be shown). Yields the exit status.
int TrimPicture(std::string path);

// StartUp, the options and pictures of the program's arguments, ShutDown.
int RunWhitetrim();

}  // namespace wt

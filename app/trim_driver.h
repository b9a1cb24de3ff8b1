// The trim driver: start-up, the trim flow for one picture, shutdown.
#pragma once

#include <cstdint>
#include <string>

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
inline constexpr int kExitDone = 0;     // picture written, or dialog cancelled
inline constexpr int kExitError = 1;    // after every "error" message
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

// The output path: the directory part, "~", the file-name part.
std::string TrimmedPathOf(const std::string& path);

// The trim flow on the path (empty: ask with the open-file dialog). Yields
// the exit status. StartUp must have run.
int TrimPicture(std::string path);

// The flow from the size check on, for the picture already in slot 0:
// trims it into slot 1 and saves it at TrimmedPathOf(path).
int TrimLoadedPicture(const std::string& path);

// StartUp, the flow on the first program argument, ShutDown.
int RunWhitetrim();

}  // namespace wt

// One JPEG through the program's steps, the two ways a JPEG can be written
// from a JPEG: decode, find the trim box, then re-encode the box with the
// source's coding ("reencode") or cut it in the DCT domain ("lossless").
// Prints the box found and the rectangle written, for jpegtran to cut the
// same. For bench/jpeg_coding_bench.sh.
//
//   jpeg_cut_run reencode|lossless INPUT OUTPUT
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/picture_file_source.h"
#include "codecs/codecs.h"
#include "trim/trim_box.h"

int main(int argc, char** argv) {
  using namespace wt;
  if (argc != 4) {
    std::fprintf(stderr, "usage: jpeg_cut_run reencode|lossless INPUT OUTPUT\n");
    return 2;
  }
  const bool lossless = std::strcmp(argv[1], "lossless") == 0;
  PictureFileSource source;
  if (!source.Open(argv[2]).ok()) return 1;
  const Result<Picture> picture = DecodePicture(source, Limits{});
  if (!picture.ok()) return 1;
  const std::optional<Rect> box = FindTrimBox(picture.value().pixels.View());
  if (!box) return 1;
  OutputFile file;
  if (!file.Open(argv[3])) return 1;
  Rect written = *box;
  if (lossless) {
    const Result<Rect> cut = CutJpegLosslessly(source, *box, picture.value().metadata, file);
    if (!cut.ok()) {
      std::fprintf(stderr, "%s\n", cut.status().cause().c_str());
      return 1;
    }
    written = cut.value();
  } else if (!EncodePicture(Format::kJpeg, picture.value().pixels.View().Part(*box),
                            picture.value().metadata, picture.value().coding, file, {})
                  .ok()) {
    return 1;
  }
  if (!file.Commit()) return 1;
  std::printf("%dx%d+%d+%d %dx%d+%d+%d\n", box->width, box->height, box->left, box->top,
              written.width, written.height, written.left, written.top);
  return 0;
}

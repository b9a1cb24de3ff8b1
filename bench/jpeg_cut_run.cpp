// One JPEG through the program's steps as a JPEG is written from a JPEG:
// decode, find the trim box, re-encode the box with the source's coding.
// Prints the box, for jpegtran to cut the same. For
// bench/jpeg_coding_bench.sh.
//
//   jpeg_cut_run INPUT OUTPUT
#include <cstdio>
#include <optional>

#include "app/file_sink.h"
#include "app/picture_file_source.h"
#include "codecs/codecs.h"
#include "trim/trim_box.h"

int main(int argc, char** argv) {
  using namespace wt;
  if (argc != 3) {
    std::fprintf(stderr, "usage: jpeg_cut_run INPUT OUTPUT\n");
    return 2;
  }
  PictureFileSource source;
  if (!source.Open(argv[1]).ok()) return 1;
  const Result<Picture> picture = DecodePicture(source, Limits{});
  if (!picture.ok()) return 1;
  const std::optional<Rect> box = FindTrimBox(picture.value().pixels.View());
  if (!box) return 1;
  OutputFile file;
  if (!file.Open(argv[2])) return 1;
  FileSink sink(file);
  if (!EncodePicture(Format::kJpeg, picture.value().pixels.View().Part(*box),
                     picture.value().metadata, picture.value().coding, sink, {})
           .ok() ||
      !file.Commit()) {
    return 1;
  }
  std::printf("%dx%d+%d+%d\n", box->width, box->height, box->left, box->top);
  return 0;
}

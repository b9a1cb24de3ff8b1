/*
 * Exercises TrimOnePicture, TrimmedPathOf and OutputPathOf on real files in a temporary folder.
 * Marked builds a white BGR picture in memory with black pixels, WritePicture encodes it through a
 * SinkFile, and TrimOnePicture then loads, measures and writes it. The tests check the size and
 * bytes of each output, the message and cause of each refusal, where an output lands for each
 * OutputPlace, dry runs, the lossless option and trims run on several threads. Each test has its
 * own folder from the fixture, so counting its entries before and after a call shows exactly what
 * the call created.
 */
#include "tests/support/sink_file.h"
#include "app/trim_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codecs/codecs.h"
#include "core/bitmap.h"
#include "platform/output_file.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;
using Marks = std::vector<std::pair<int32_t, int32_t>>;

// A limit of 1 << 30, far above PictureMemoryNeed of any picture here, so only the memory-limit
// test is refused for size.
const Limits kRoomy{uint64_t{1} << 30};

// A white w × h picture with black marks.
Bitmap Marked(int32_t w, int32_t h, const Marks& marks) {
  Bitmap b = Bitmap::Create(w, h, kBgr8);
  // Every byte of each row, padding included, is set to 0xFF, so the picture starts all white.
  for (int32_t y = 0; y < h; ++y) std::fill_n(b.Row(y), b.stride(), 0xFF);
  // Each mark (x, y) blacks out the three bytes of one BGR pixel at byte 3 * x of row y; nothing
  // checks that a mark lies inside the picture.
  for (auto [x, y] : marks) std::fill_n(b.Row(y) + 3 * x, 3, 0);
  return b;
}

// An ASSERT in a void helper returns only from the helper, so a failed write is reported while the
// calling test goes on.
void WritePicture(const std::string& path, const Bitmap& bitmap, Format format) {
  testing::SinkFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(EncodePicture(format, bitmap.View(), {}, {}, file, {}).ok());
  ASSERT_TRUE(file.Commit());
}

class TrimDriverTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Bmp(const std::string& name, const Bitmap& bitmap) {
    WritePicture(Path(name), bitmap, Format::kBmp);
    return Path(name);
  }
  wt::testing::TempFolder folder_;
};

TEST_F(TrimDriverTest, TheOutputHoldsExactlyTheBox) {
  // Marks at (2,1) and (6,5) give a box from x 2 to 6 and y 1 to 5: 5 × 5 pixels.
  const std::string path = Bmp("pic.bmp", Marked(9, 7, {{2, 1}, {6, 5}}));
  ASSERT_TRUE(TrimOnePicture(path, kRoomy).written);
  // 5 × 5 pixels of 24 bits: rows of 16 bytes after 54 bytes of headers.
  EXPECT_EQ(fs::file_size(Path("~pic.bmp")), 54u + 16u * 5);
  // The expected output is that box, with the two marks at its corners (0,0) and (4,4).
  const Bitmap expected = Marked(5, 5, {{0, 0}, {4, 4}});
  WritePicture(Path("expected.bmp"), expected, Format::kBmp);
  EXPECT_EQ(wt::testing::ReadFileBytes(Path("~pic.bmp")),
            wt::testing::ReadFileBytes(Path("expected.bmp")));
}

TEST_F(TrimDriverTest, RefusalsSayWhatAndWhyAndWriteNoFile) {
  const Bitmap marked = Marked(4, 4, {{1, 1}});
  // A folder with a picture's name and a file of bytes in no supported format fail the load for
  // reasons other than a missing file.
  fs::create_directory(Path("folder.png"));
  ASSERT_TRUE(wt::testing::WriteFileBytes(Path("garbage.png"), {'G', 'I', 'F', '8'}));
  struct Case {
    std::string path;
    std::string message;
    std::string cause;
  };
  // A save refusal needs a picture that loads, so those cases write a real one; "pic.png." has an
  // empty text after its last dot, printed as ".".
  const Case cases[] = {
      {Bmp("blank.bmp", Marked(4, 4, {})), "kidding?!? that's a blank picture!", ""},
      {Bmp("pic.gif", marked), "can't save image!", "no output format for \".gif\""},
      {Bmp("pic.tiff", marked), "can't save image!", "no output format for \".tiff\""},
      {Bmp("pic.png.", marked), "can't save image!", "no output format for \".\""},
      {Bmp("noext", marked), "can't save image!", "no extension to name an output format"},
      {Path("missing.png"), "can't load image!", "no such file"},
      {Path("folder.png"), "can't load image!", "a folder"},
      {Path("garbage.png"), "can't load image!", "not a BMP, ICO, PNG or JPEG file"},
  };
  // Counted before the loop, so the count after shows that no refusal left a file, temporary or
  // not.
  const auto before = std::distance(fs::directory_iterator(folder_.path()), {});
  for (const Case& c : cases) {
    const PictureOutcome outcome = TrimOnePicture(c.path, kRoomy);
    EXPECT_FALSE(outcome.written) << c.path;
    EXPECT_EQ(outcome.message, c.message) << c.path;
    EXPECT_EQ(outcome.cause, c.cause) << c.path;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), before);
}

TEST_F(TrimDriverTest, APictureBeyondTheLimitIsRefusedWithItsSize) {
  const std::string path = Bmp("big.bmp", Marked(40, 30, {{3, 3}}));
  // One below the need of a 40 × 30 picture of 24 bits is refused; the need itself passes, so a
  // picture may use the whole limit.
  const PictureOutcome outcome = TrimOnePicture(path, Limits{PictureMemoryNeed(40, 30, 24) - 1});
  EXPECT_EQ(outcome.message, "can't load image!");
  EXPECT_EQ(outcome.cause, "40 × 30 is beyond the memory limit");
  EXPECT_TRUE(TrimOnePicture(path, Limits{PictureMemoryNeed(40, 30, 24)}).written);
}

TEST_F(TrimDriverTest, ExtensionIsMatchedWithoutCaseAndTheNameKeepsIt) {
  // The extension BMP picks the BMP format whatever its case, and the output name keeps the
  // capitals.
  ASSERT_TRUE(TrimOnePicture(Bmp("Scan.BMP", Marked(4, 4, {{1, 1}})), kRoomy).written);
  EXPECT_TRUE(fs::exists(Path("~Scan.BMP")));
}

TEST_F(TrimDriverTest, BackslashQuoteAndBarAreOrdinaryNameBytes) {
  fs::create_directory(Path("x|y"));
  // With only '/' splitting a path, these bytes stay inside file names; "x|y/pic.bmp" puts the
  // picture in the folder made above.
  for (const char* name : {"a\\b.bmp", "a\"b.bmp", "x|y/pic.bmp", "\"lead.bmp"}) {
    const std::string path = Bmp(name, Marked(4, 4, {{1, 1}}));
    ASSERT_TRUE(TrimOnePicture(path, kRoomy).written) << name;
    EXPECT_TRUE(fs::exists(TrimmedPathOf(path))) << name;
  }
}

TEST_F(TrimDriverTest, TrimmedPathPutsATildeBeforeTheName) {
  EXPECT_EQ(TrimmedPathOf("/home/u/a b/x.png"), "/home/u/a b/~x.png");
  EXPECT_EQ(TrimmedPathOf("x.png"), "~x.png");
  EXPECT_EQ(TrimmedPathOf("~x.png"), "~~x.png");
  // Only the last '/' splits, so backslashes, bars and quotes stay in the name after the tilde.
  EXPECT_EQ(TrimmedPathOf("/a\\b/c|d/\"q\\r.png"), "/a\\b/c|d/~\"q\\r.png");
  // With no '/' the whole text is the name, so the tilde goes first.
  EXPECT_EQ(TrimmedPathOf("D:\\pics\\Scan.PNG"), "~D:\\pics\\Scan.PNG");
}

TEST_F(TrimDriverTest, OutputPathsBesideInAFolderOrInPlace) {
  TrimSettings folder;
  folder.output_place = OutputPlace::kFolder;
  TrimSettings in_place;
  in_place.output_place = OutputPlace::kInPlace;
  struct Case {
    std::string path;
    std::string folder;
    std::string beside, in_folder;
  };
  // A folder ending in '/' gets no second one, so "out/" and "/" give out/~a.png and /~a.png,
  // while "." gets one added.
  const Case cases[] = {
      {"s/a.png", "out", "s/~a.png", "out/~a.png"},
      {"a.png", "out/", "~a.png", "out/~a.png"},
      {"/x/y/a.png", "/", "/x/y/~a.png", "/~a.png"},
      {"-a.png", ".", "~-a.png", "./~-a.png"},
  };
  for (const Case& c : cases) {
    folder.output_folder = c.folder;
    // Default TrimSettings put the output beside the picture; in place the output path is the
    // picture's own.
    EXPECT_EQ(OutputPathOf(c.path, TrimSettings{}), c.beside);
    EXPECT_EQ(OutputPathOf(c.path, folder), c.in_folder);
    EXPECT_EQ(OutputPathOf(c.path, in_place), c.path);
  }
}

TEST_F(TrimDriverTest, AFolderGetsTildeNameAndNothingIsWrittenBeside) {
  const std::string path = Bmp("pic.bmp", Marked(9, 7, {{2, 1}, {6, 5}}));
  fs::create_directory(Path("out"));
  TrimSettings settings;
  settings.output_place = OutputPlace::kFolder;
  settings.output_folder = Path("out");
  const PictureOutcome outcome = TrimOnePicture(path, settings, kRoomy);
  ASSERT_TRUE(outcome.written) << outcome.cause;
  // The folder and the tilde name are joined by '/', and the file holds the same 5 × 5 box as a
  // file written beside.
  EXPECT_EQ(outcome.output_path, Path("out") + "/~pic.bmp");
  EXPECT_EQ(fs::file_size(Path("out/~pic.bmp")), 54u + 16u * 5);
  EXPECT_FALSE(fs::exists(Path("~pic.bmp")));

  // A folder that does not exist fails the save, and the trim does not create it.
  settings.output_folder = Path("missing");
  const PictureOutcome missing = TrimOnePicture(path, settings, kRoomy);
  EXPECT_EQ(missing.message, "can't save image!");
  EXPECT_EQ(missing.cause, "cannot create a file in its folder");
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(TrimDriverTest, InPlaceReplacesThePictureOnlyWhenItHasAMarginToLose) {
  const std::string path = Bmp("pic.bmp", Marked(9, 7, {{2, 1}, {6, 5}}));
  TrimSettings settings;
  settings.output_place = OutputPlace::kInPlace;
  PictureOutcome outcome = TrimOnePicture(path, settings, kRoomy);
  ASSERT_TRUE(outcome.written) << outcome.cause;
  EXPECT_EQ(outcome.output_path, path);
  // Left 2, top 1 and a 5 × 5 size, from the marks at (2,1) and (6,5).
  EXPECT_EQ(outcome.box, (Rect{2, 1, 5, 5}));
  EXPECT_EQ(fs::file_size(path), 54u + 16u * 5);
  // One entry: the picture replaced, with no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1);

  // Trimmed already: the file is not written again.
  const auto before = fs::last_write_time(path);
  const std::vector<uint8_t> bytes = wt::testing::ReadFileBytes(path);
  // The picture is now 5 × 5 with its marks at the corners, so its box is the whole picture,
  // Changed is false and the call returns before any write.
  outcome = TrimOnePicture(path, settings, kRoomy);
  EXPECT_FALSE(outcome.written);
  EXPECT_FALSE(outcome.Failed());
  EXPECT_FALSE(outcome.Changed());
  EXPECT_EQ(wt::testing::ReadFileBytes(path), bytes);
  EXPECT_EQ(fs::last_write_time(path), before);
}

// A run that writes nothing measures the box and finds the faults a write
// would find before it, but makes no file, not even a temporary one.
TEST_F(TrimDriverTest, WritingNothingMeasuresAndReportsButMakesNoFile) {
  const std::string path = Bmp("pic.bmp", Marked(9, 7, {{2, 1}, {6, 5}}));
  const std::string gif = Bmp("pic.gif", Marked(9, 7, {{2, 1}}));
  const std::string blank = Bmp("blank.bmp", Marked(9, 7, {}));
  // Sorted, so the comparison after the loop sees any added name whatever order the folder lists
  // its entries in.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  // Both places are checked: a dry run in place goes on to the in-place refusal checks, while one
  // beside returns once the box and the output format are found.
  for (OutputPlace place : {OutputPlace::kBeside, OutputPlace::kInPlace}) {
    TrimSettings settings;
    settings.write_nothing = true;
    settings.output_place = place;
    const PictureOutcome outcome = TrimOnePicture(path, settings, kRoomy);
    EXPECT_FALSE(outcome.Failed());
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.output_path.empty());
    EXPECT_EQ(outcome.box, (Rect{2, 1, 5, 5}));
    EXPECT_EQ(outcome.width, 9);
    EXPECT_TRUE(outcome.Changed());
    // A name with no output format and a blank picture still fail in a dry run, with the same
    // texts a write would give.
    EXPECT_EQ(TrimOnePicture(gif, settings, kRoomy).cause, "no output format for \".gif\"");
    EXPECT_EQ(TrimOnePicture(blank, settings, kRoomy).message,
              "kidding?!? that's a blank picture!");
  }
  EXPECT_EQ(listing(), before);
}

TEST_F(TrimDriverTest, LosslessSaysWhenThePictureIsNotAJpegWrittenAsJpeg) {
  TrimSettings settings;
  settings.lossless = true;
  const PictureOutcome outcome =
      TrimOnePicture(Bmp("pic.jpg", Marked(9, 7, {{2, 1}})), settings, kRoomy);
  ASSERT_TRUE(outcome.written) << outcome.cause;
  // The picture is a BMP under a .jpg name and is read by its content, so it is no JPEG and gets
  // this note rather than the one for a JPEG whose coding is not cut.
  EXPECT_EQ(outcome.notes,
            std::vector<std::string>{"lossless: only a JPEG written as JPEG is cut; re-encoded"});
  // A JPEG is cut from its coded data, or else re-encoded with a note: a
  // file is written either way.
  const std::string jpeg = Path("photo.jpg");
  WritePicture(jpeg, Marked(64, 48, {{20, 17}, {40, 30}}), Format::kJpeg);
  const PictureOutcome cut = TrimOnePicture(jpeg, settings, kRoomy);
  ASSERT_TRUE(cut.written) << cut.cause;
  EXPECT_TRUE(fs::exists(Path("~photo.jpg")));
}

// Two pictures on two threads of one process give the bytes each gives
// alone: the trim shares nothing between calls (run under ThreadSanitizer
// by scripts/test.sh).
TEST_F(TrimDriverTest, PicturesOnTwoThreadsGiveTheBytesOfOneAtATime) {
  struct Job {
    std::string name;
    Format format;
  };
  // All three output formats, PNG twice, so two threads also run the same encoder at the same
  // time.
  const Job jobs[] = {{"a.png", Format::kPng}, {"b.jpg", Format::kJpeg}, {"c.bmp", Format::kBmp},
                      {"d.png", Format::kPng}};
  std::vector<std::string> paths;
  for (const Job& job : jobs) {
    paths.push_back(Path(job.name));
    WritePicture(paths.back(), Marked(300, 200, {{17, 9}, {250, 180}, {40, 120}}), job.format);
  }
  std::vector<std::vector<uint8_t>> alone;
  for (const std::string& path : paths) {
    ASSERT_TRUE(TrimOnePicture(path, kRoomy).written);
    alone.push_back(wt::testing::ReadFileBytes(TrimmedPathOf(path)));
    // Removed so that the files compared below come from the threaded runs alone.
    fs::remove(TrimmedPathOf(path));
  }
  std::vector<std::thread> threads;
  std::vector<PictureOutcome> outcomes(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    // Each thread writes only its own slot of outcomes, sized before the threads start, so the
    // vector is never resized while they run.
    threads.emplace_back([&, i] { outcomes[i] = TrimOnePicture(paths[i], kRoomy); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(outcomes[i].written) << paths[i];
    EXPECT_EQ(wt::testing::ReadFileBytes(TrimmedPathOf(paths[i])), alone[i]) << paths[i];
  }
}

}  // namespace
}  // namespace wt

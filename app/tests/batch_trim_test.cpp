#include "tests/support/sink_file.h"
#include "app/batch_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "platform/output_file.h"
#include "platform/picture_batch.h"
#include "platform/tests/fake_dialog_backend.h"
#include "tests/support/test_files.h"

namespace wt {
namespace {

TEST(BatchTrimTest, PicturesAreToldApartAsFilesNotAsSpelt) {
  using Kind = PictureRole::Kind;
  constexpr PictureRole kTrim{};
  wt::testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path("s"));
  std::filesystem::create_directory(folder.Path("out"));
  for (const char* name : {"a.png", "~a.png", "s/b.png", "s/~b.png", "c.png", "s/c.png"}) {
    std::FILE* file = std::fopen(folder.Path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  // Another name of a.png: a link, or where links cannot be made (Wine) a
  // hard link.
  std::error_code error;
  std::filesystem::create_symlink(folder.Path("a.png"), folder.Path("link.png"), error);
  if (error) std::filesystem::create_hard_link(folder.Path("a.png"), folder.Path("link.png"));
  const auto at = [&](const char* name) { return folder.Path(name); };

  TrimSettings beside;
  // Its output however spelt (and even where the output is not there yet),
  // the same file twice however spelt, and a name that does not exist.
  EXPECT_EQ(PlanBatch({at("a.png"), at("./~a.png"), at("s/b.png"), at("s/../s/~b.png"),
                       at("c.png"), at("./a.png"), at("link.png"), at("s/c.png"),
                       at("s/~c.png"), at("missing.png"), at("missing.png")},
                      beside),
            (std::vector<PictureRole>{kTrim, {Kind::kOutputOf, 0}, kTrim, {Kind::kOutputOf, 2},
                                      kTrim, {Kind::kNamedBefore, 0}, {Kind::kNamedBefore, 0},
                                      kTrim, {Kind::kOutputOf, 7}, kTrim,
                                      {Kind::kNamedBefore, 9}}));

  // -o: two pictures of one name go to one file; the later is refused. The
  // folder named as "." or by its full path is the same folder.
  TrimSettings into;
  into.output_place = OutputPlace::kFolder;
  into.output_folder = at("out");
  EXPECT_EQ(PlanBatch({at("s/c.png"), at("c.png"), at("out/~c.png")}, into),
            (std::vector<PictureRole>{kTrim, {Kind::kSameOutputAs, 0}, {Kind::kOutputOf, 0}}));
  into.output_folder = folder.path() + "/./";
  EXPECT_EQ(PlanBatch({at("s/b.png"), at("a.png"), at("~a.png")}, into),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kOutputOf, 1}}));

  // Where nothing is written no picture is another's output; the same file
  // is still measured once.
  TrimSettings check;
  check.write_nothing = true;
  EXPECT_EQ(PlanBatch({at("a.png"), at("~a.png"), at("a.png")}, check),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kNamedBefore, 0}}));
  TrimSettings in_place;
  in_place.output_place = OutputPlace::kInPlace;
  EXPECT_EQ(PlanBatch({at("a.png"), at("~a.png"), at("link.png")}, in_place),
            (std::vector<PictureRole>{kTrim, kTrim, {Kind::kNamedBefore, 0}}));
}

TEST(BatchTrimTest, EachPictureInFlightGetsItsShareOfTheMemory) {
  EXPECT_EQ(ShareOfLimits(Limits{1000}, 4).pixel_memory, 250u);
  EXPECT_EQ(ShareOfLimits(Limits{3}, 8).pixel_memory, 1u);
  EXPECT_EQ(ShareOfLimits(Limits{1000}, 0).pixel_memory, 1000u);

  // Two pictures that each fit the whole limit but not half of it: where
  // they run at once, both are refused; one after another, both are written.
  wt::testing::TempFolder folder;
  Bitmap picture = Bitmap::Create(40, 30, kBgr8);  // black: all content
  for (const char* name : {"a.bmp", "b.bmp"}) {
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(folder.Path(name)));
    ASSERT_TRUE(EncodePicture(Format::kBmp, picture.View(), {}, {}, file, {}).ok());
    ASSERT_TRUE(file.Commit());
  }
  FakeDialogBackend boxes;
  DialogBackend* previous = SetDialogBackend(&boxes);
  ::testing::internal::CaptureStderr();
  const int status = TrimPictureBatch({folder.Path("a.bmp"), folder.Path("b.bmp")}, {}, {},
                                      Limits{PictureMemoryNeed(40, 30, 24)});
  const std::string said = ::testing::internal::GetCapturedStderr();
  SetDialogBackend(previous);
  const bool at_once = std::min<unsigned>(UsableCores(), 2) > 1;
  EXPECT_EQ(status, at_once ? kExitError : kExitDone) << said;
  EXPECT_EQ(std::filesystem::exists(folder.Path("~a.bmp")), !at_once);
  if (at_once) {
    EXPECT_NE(said.find("b.bmp: can't load image! (40 × 30 is beyond the memory limit)"),
              std::string::npos)
        << said;
  }
}

// Pictures on the pool's threads, the deflate of each on them too: every
// output is byte for byte what the picture gives trimmed alone on one
// thread. ThreadSanitizer runs this.
TEST(BatchTrimThreadsTest, EachPictureOnThreadsGivesWhatItGivesAlone) {
  wt::testing::TempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    // Large enough for a deflate in pieces (over 1 MiB of image data).
    const bool large = i % 2 == 0;
    const int32_t width = large ? 900 : 60;
    const int32_t height = large ? 500 : 40;
    Bitmap picture = Bitmap::Create(width, height, kBgr8);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = picture.Row(y);
      for (int32_t x = 0; x < width * 3; ++x) {
        const bool margin = y < 7 || x < 3 * 5;
        row[x] = margin ? 255 : static_cast<uint8_t>((x * 7 + y * 13 + i) ^ (x * y));
      }
    }
    std::string name = "p";
    name += std::to_string(i);
    name += i % 3 == 2 ? ".bmp" : ".png";
    testing::SinkFile file;
    ASSERT_TRUE(file.Open(folder.Path(name)));
    ASSERT_TRUE(EncodePicture(i % 3 == 2 ? Format::kBmp : Format::kPng, picture.View(), {}, {},
                              file, {})
                    .ok());
    ASSERT_TRUE(file.Commit());
    names.push_back(name);
  }
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder.Path(name));
  ReportSettings quiet;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TrimPictureBatch(paths, {}, quiet, Limits{}), kExitDone);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const auto bytes_of = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  for (const std::string& name : names) {
    const std::string batch = bytes_of(folder.Path("~" + name));
    ASSERT_FALSE(batch.empty()) << name;
    std::filesystem::remove(folder.Path("~" + name));
    EXPECT_TRUE(TrimOnePicture(folder.Path(name), Limits{}).written);
    EXPECT_EQ(bytes_of(folder.Path("~" + name)), batch) << name;
  }
}

}  // namespace
}  // namespace wt

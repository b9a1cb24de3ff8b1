/*
 * Checks the path helpers against a table of awkward paths, then checks that the directory and
 * name parts rejoin into the path, and finally covers LowerCaseOf and TextEquals. The directory
 * part runs up to and includes the last slash or backslash, and the file name part is the rest.
 * The extension is taken only from the name.
 */
#include "app/file_name_parts.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

// One input path with the extension, directory and name expected of it; the views point at string
// literals, so the table owns no storage.
struct PathCase {
  std::string_view path, extension, directory, name;
};

TEST(FileNamePartsTest, TakesPathsApart) {
  // "D:\\my.pics\\scan" shows that a dot inside the directory gives no extension. The quoted path
  // loses its quotes in every part. "D:scan.png" stays whole as a name because a drive colon alone
  // does not split.
  const PathCase cases[] = {
      {"D:\\pics\\scan.PNG", "PNG", "D:\\pics\\", "scan.PNG"},
      {"archive.tar.gz", "gz", "", "archive.tar.gz"},
      {"D:\\my.pics\\scan", "", "D:\\my.pics\\", "scan"},
      {"name.", "", "", "name."},
      {".png", "png", "", ".png"},
      {"\"D:\\pics\\scan.png\"", "png", "D:\\pics\\", "scan.png"},
      {"noext", "", "", "noext"},
      {"", "", "", ""},
      {"scan.png", "png", "", "scan.png"},
      {"D:scan.png", "png", "", "D:scan.png"},
      {"dir/sub\\a.png", "png", "dir/sub\\", "a.png"},
      {"D:\\a|b\\x", "", "D:\\", "x"},
      {"D:\\pics\\", "", "D:\\pics\\", ""},
      {"\"", "", "", ""},
      {"/home/u/My Pics/~scan.jpeg", "jpeg", "/home/u/My Pics/", "~scan.jpeg"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(FileExtensionOf(c.path), c.extension) << c.path;
    EXPECT_EQ(DirectoryPartOf(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNamePartOf(c.path), c.name) << c.path;
  }
  // A default view has no data pointer, and it must still be handled as an empty path.
  EXPECT_EQ(FileExtensionOf(std::string_view{}), "");
  EXPECT_EQ(DirectoryPartOf(std::string_view{}), "");
  EXPECT_EQ(FileNamePartOf(std::string_view{}), "");
}

// The parts must rejoin exactly, so the directory keeps its trailing separator; "x/" gives
// directory "x/" and an empty name.
TEST(FileNamePartsTest, DirectoryAndNameGiveThePathBack) {
  for (std::string_view path : {"/a/b/c.png", "c.png", "a\\b/c", "/", "x/"}) {
    EXPECT_EQ(DirectoryPartOf(path) + FileNamePartOf(path), path);
  }
}

TEST(FileNamePartsTest, LowerCaseOfTouchesOnlyItsTwoRanges) {
  EXPECT_EQ(LowerCaseOf("BMP"), "bmp");
  EXPECT_EQ(LowerCaseOf("\xC0\xD7\xDE"), "\xE0\xF7\xFE");
  EXPECT_EQ(LowerCaseOf("\xDF\x40\x5B\xBF"), "\xDF\x40\x5B\xBF");
  EXPECT_EQ(LowerCaseOf("aZ@[`{"), "az@[`{");
  EXPECT_EQ(LowerCaseOf(std::string_view{}), "");
}

// The comparison is exact: case and length both count, and an empty view equals "".
TEST(FileNamePartsTest, TextEqualsIsExact) {
  EXPECT_TRUE(TextEquals("bmp", "bmp"));
  EXPECT_FALSE(TextEquals("bmp", "BMP"));
  EXPECT_FALSE(TextEquals("bmp", "bmp "));
  EXPECT_TRUE(TextEquals(std::string_view{}, ""));
  EXPECT_FALSE(TextEquals(std::string_view{}, "a"));
}

}  // namespace
}  // namespace wt

// The output file on Windows: a temporary beside the destination, moved over
// it only when everything was written.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::string Contents(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsOutputFileTest, CommitReplacesTheDestinationAndLeavesNothingElse) {
  const wt::testing::TempFolder folder;
  const std::string path = folder.Path("~\xC3\xBC.png");  // ~ü.png
  std::ofstream(fs::u8path(path), std::ios::binary) << "old";
  OutputFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(file.Write("new bytes", 9));
  EXPECT_EQ(Contents(path), "old");  // untouched until the commit
  // There are two names, the old destination and the temporary that Open created beside it.
  EXPECT_EQ(folder.Names().size(), 2u);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(path), "new bytes");
  // Only the destination is left, because the temporary was moved over it.
  EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(WindowsOutputFileTest, AnAbandonedFileLeavesTheOldOneAsItWas) {
  const wt::testing::TempFolder folder;
  const std::string path = folder.Path("~a.bmp");
  std::ofstream(fs::u8path(path), std::ios::binary) << "old";
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("partial", 7));
  }  // destroyed without a commit
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"~a.bmp"});
}

// A picture replaced in place (through ReplaceFileW, which moves it aside
// meanwhile) keeps its attributes, and nothing but the picture is left.
TEST(WindowsOutputFileTest, APictureReplacedInPlaceKeepsItsAttributes) {
  const wt::testing::TempFolder folder;
  const std::string path = folder.Path("p.png");
  std::ofstream(fs::u8path(path), std::ios::binary) << "old";
  const std::wstring wide = fs::u8path(path).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  OutputFile file;
  // The kReplacement role makes the commit go through ReplacePicture rather than a plain move.
  ASSERT_TRUE(file.Open(path, path.c_str(), OutputRole::kReplacement));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(path), "new");
  // The hidden bit set before survives, whether ReplaceFileW carried it over or ReplacePicture
  // restored it.
  EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // The backup name used during the replacement is deleted after success.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"p.png"});
}

TEST(WindowsOutputFileTest, BackslashesSeparateAndAMissingFolderFailsAtOnce) {
  const wt::testing::TempFolder folder;
  std::string path = folder.Path("~b.jpg");
  // Every "/" becomes "\", so the whole path uses backslashes.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  OutputFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(file.Write("x", 1));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(folder.Path("~b.jpg")), "x");

  OutputFile missing;
  // CreateFileW fails with a path error rather than "exists", so the attempt loop stops and Open
  // fails at once. A Commit after the failed Open fails too.
  EXPECT_FALSE(missing.Open(folder.Path("no such folder\\~c.jpg")));
  EXPECT_FALSE(missing.Commit());
}

}  // namespace
}  // namespace wt

// Opening pictures by UTF-8 name on Windows, and streams over memory.
#include "platform/picture_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNonAscii = "\xC3\xBC \xC3\xB1 \xE6\x97\xA5.png";  // ü ñ 日

TEST(PictureFilesTest, AnyNameOpensWithEitherSeparator) {
  const wt::testing::TempFolder folder;
  const std::string path = folder.Path(kNonAscii);
  // Four bytes "PNGx", so Size is 4 and offset 2 holds 'G'.
  std::ofstream(fs::u8path(path), std::ios::binary) << "PNGx";

  std::string backslashed = path;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  for (const std::string& name : {path, backslashed}) {
    PictureFile file;
    ASSERT_TRUE(file.Open(name.c_str())) << name;
    EXPECT_EQ(file.Size(), 4u);
    uint8_t bytes[2] = {};
    // Reads bytes 2 and 3, which are "Gx".
    EXPECT_TRUE(file.ReadAt(2, bytes, 2));
    EXPECT_EQ(bytes[0], 'G');
    // Offset 3 with length 2 would need byte 4, past the size of 4, so ReadAt refuses before
    // reading anything.
    EXPECT_FALSE(file.ReadAt(3, bytes, 2));  // past the end
  }
}

TEST(PictureFilesTest, FoldersAndMissingFilesAreRefused) {
  const wt::testing::TempFolder folder;
  // A folder opens with backup semantics and is refused by its attribute, while NUL is a device
  // rather than a disk file, so it fails the type check.
  const std::pair<std::string, OpenFailure> bad_ones[] = {
      {folder.path(), OpenFailure::kFolder},
      {folder.Path("missing.png"), OpenFailure::kNoSuchFile},
      {"NUL", OpenFailure::kNotAFile},
  };
  for (const auto& [bad, failure] : bad_ones) {
    PictureFile file;
    EXPECT_FALSE(file.Open(bad.c_str())) << bad;
    EXPECT_EQ(file.Failure(), failure) << bad;
  }
}

}  // namespace
}  // namespace wt

// Opening pictures by UTF-8 name on Windows, and streams over memory.
#include "platform/picture_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_files.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNonAscii = "\xC3\xBC \xC3\xB1 \xE6\x97\xA5.png";  // ü ñ 日

TEST(PictureFilesTest, AnyNameOpensWithEitherSeparator) {
  const wt::testing::TempFolder folder;
  const std::string path = folder.Path(kNonAscii);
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
    EXPECT_TRUE(file.ReadAt(2, bytes, 2));
    EXPECT_EQ(bytes[0], 'G');
    EXPECT_FALSE(file.ReadAt(3, bytes, 2));  // past the end
    std::FILE* stream = OpenPictureStream(name.c_str());
    ASSERT_NE(stream, nullptr) << name;
    EXPECT_EQ(std::fgetc(stream), 'P');
    std::fclose(stream);
  }
}

TEST(PictureFilesTest, FoldersAndMissingFilesAreRefused) {
  const wt::testing::TempFolder folder;
  for (const std::string& bad : {folder.path(), folder.Path("missing.png"), std::string("NUL")}) {
    PictureFile file;
    EXPECT_FALSE(file.Open(bad.c_str())) << bad;
    EXPECT_EQ(OpenPictureStream(bad.c_str()), nullptr) << bad;
  }
}

TEST(PictureFilesTest, AMemoryStreamReadsItsBytes) {
  const uint8_t bytes[] = {1, 2, 3, 0, 5};
  std::FILE* stream = OpenMemoryStream(bytes, sizeof bytes);
  ASSERT_NE(stream, nullptr);
  uint8_t back[8] = {};
  EXPECT_EQ(std::fread(back, 1, sizeof back, stream), sizeof bytes);
  EXPECT_EQ(back[4], 5);
  EXPECT_EQ(std::fseek(stream, 1, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(stream), 2);
  std::fclose(stream);
}

}  // namespace
}  // namespace wt

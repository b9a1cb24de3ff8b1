/*
 * Checks where FileNameStartOf puts the name's start: after the last separator of either kind,
 * after a bare drive colon, or at 0.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace wt {
namespace {

TEST(WindowsFileNamesTest, BothSeparatorsAndADrivePrefixEndTheFolder) {
  const struct {
    const char* path;
    // The index of the name's first byte, so 8 in "D:\pics\Scan.PNG" points at the S.
    size_t name_start;
  } cases[] = {
      {"D:\\pics\\Scan.PNG", 8},
      {"D:/pics/Scan.PNG", 8},
      {"D:\\pics/sub\\a.png", 12},
      {"\\\\server\\share\\a.png", 15},
      {"C:a.png", 2},
      {"a.png", 0},
      {"D:\\pics\\", 8},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameStartOf(c.path), c.name_start) << c.path;
  }
}

}  // namespace
}  // namespace wt

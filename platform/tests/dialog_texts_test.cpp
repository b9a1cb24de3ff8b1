// The texts the dialogs prepare and read: filter lists, the split of the
// default file, file-name checks, the module's globs and shown texts, and
// where the program looks for the module.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/display_text.h"
#include "platform/file_filters.h"
#include "platform/posix/module_dialog_backend.h"
#include "platform/open_file_texts.h"

namespace wt {
namespace {

using namespace std::string_literals;

// The block's bytes up to and with its two last zero bytes.
std::string FilterBytes(const char* pattern) {
  const std::unique_ptr<char[]> filter = MakeFilterText(pattern);
  const size_t length = pattern != nullptr ? std::string(pattern).size() : 0;
  return std::string(filter.get(), length + 2);
}

TEST(FilterTextTest, BarsBecomeZeroBytesInABlockTwoBytesLonger) {
  EXPECT_EQ(FilterBytes("*.bmp;*.jpg;*.png|*.bmp;*.jpg;*.png"),
            "*.bmp;*.jpg;*.png\0*.bmp;*.jpg;*.png\0\0"s);
  EXPECT_EQ(FilterBytes("Pictures|*.png|All|*.*"), "Pictures\0*.png\0All\0*.*\0\0"s);
  EXPECT_EQ(FilterBytes(""), "\0\0"s);
  EXPECT_EQ(FilterBytes(nullptr), "\0\0"s);
}

TEST(FilterTextTest, TheModuleReadsEachPairAsAFilter) {
  std::unique_ptr<char[]> filter = MakeFilterText("Pictures|*.png;*.JPG|All|*.*");
  const std::vector<FileFilter> filters = FiltersOf(filter.get());
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "Pictures");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.png", "*.JPG"}));
  EXPECT_EQ(filters[1].description, "All");
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));

  EXPECT_TRUE(FiltersOf(MakeFilterText("").get()).empty());
  EXPECT_TRUE(FiltersOf(nullptr).empty());
  // A description without its pattern, and empty patterns between ";".
  EXPECT_TRUE(FiltersOf(MakeFilterText("Pictures").get()).empty());
  const std::vector<FileFilter> sparse = FiltersOf(MakeFilterText("P|;*.png;;|Q").get());
  ASSERT_EQ(sparse.size(), 1u);
  EXPECT_EQ(sparse[0].patterns, (std::vector<std::string>{"*.png"}));
}

TEST(FilterTextTest, PatternsMatchWithoutRegardToCase) {
  EXPECT_EQ(CaseInsensitivePattern("*.png"), "*.[pP][nN][gG]");
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.png", "scan.png", true},   {"*.png", "SCAN.PNG", true},
      {"*.png", "Scan.Png", true},   {"*.png", "scan.jpg", false},
      {"*.png", "scan.png.txt", false},
      {"a?c.bmp", "AbC.BMP", true},  {"a?c.bmp", "ac.bmp", false},
      // Outside letters, every byte stands for itself.
      {"[ab].png", "[ab].png", true}, {"[ab].png", "a.png", false},
      {"x\\y", "x\\y", true},         {"\xC3\xA9t\xC3\xA9.png", "\xC3\xA9T\xC3\xA9.PNG", true},
  };
  for (const Case& c : cases) {
    const std::string glob = CaseInsensitivePattern(c.pattern);
    EXPECT_EQ(fnmatch(glob.c_str(), c.name, 0) == 0, c.matches)
        << c.pattern << " as " << glob << " on " << c.name;
  }
}

TEST(DefaultFileTest, SplitsAtTheLastBackslashAfterTheFirstByte) {
  struct Case {
    const char* default_file;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"D:\\pics\\a.png", "D:\\pics", "a.png"},
      {"a.png", "", "a.png"},
      {"D:/pics/a.png", "", ""},  // whole, then refused for its "/"
      {"", "", ""},
      {"\\a.png", "", ""},        // a backslash first only: whole, refused
      {"x\\\\a.png", "x\\", "a.png"},
      {"D:\\pics\\", "D:\\pics", ""},
      {"D:\\pics\\a?.png", "D:\\pics", ""},
  };
  for (const Case& c : cases) {
    std::vector<char> file(16, 'x');
    const std::unique_ptr<char[]> directory = SplitDefaultFile(c.default_file, file.data(), 16);
    ASSERT_NE(directory, nullptr);
    EXPECT_STREQ(directory.get(), c.directory) << c.default_file;
    EXPECT_STREQ(file.data(), c.name) << c.default_file;
  }
}

TEST(DefaultFileTest, ANameThatDoesNotFitIsDropped) {
  char file[6];
  std::unique_ptr<char[]> directory = SplitDefaultFile("D:\\pics\\ab.png", file, sizeof file);
  EXPECT_STREQ(directory.get(), "D:\\pics");
  EXPECT_STREQ(file, "");  // six bytes and the zero do not fit
  directory = SplitDefaultFile("D:\\pics\\a.png", file, sizeof file);
  EXPECT_STREQ(file, "a.png");
}

TEST(IsValidFileNameTest, RefusesEmptyNamesControlBytesAndReservedCharacters) {
  EXPECT_FALSE(IsValidFileName(nullptr));
  EXPECT_FALSE(IsValidFileName(""));
  for (const char* name : {"a\"b", "a\\b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a|b",
                           "a\tb", "a\x1F" "b", "\x01"}) {
    EXPECT_FALSE(IsValidFileName(name)) << name;
  }
  for (const char* name : {"a.png", " ", "~scan.PNG", "a b.c.d", "\x7F", "\x80\xFF",
                           "caf\xC3\xA9.jpg", "a'b;c,d=e[f]{g}"}) {
    EXPECT_TRUE(IsValidFileName(name)) << name;
  }
}

TEST(DisplayTextTest, LineBreaksAndInvalidBytes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"invalid \tproportions.\r\nwidth or height is 0!",
       "invalid \tproportions.\nwidth or height is 0!"},
      {"a\rb\nc\r\n\r\nd\r", "a\nb\nc\n\nd\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"caf\xE9!", "caf\xEF\xBF\xBD!"},                     // a Latin-1 byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},        // cut short
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayTextOf(c.text), c.shown) << c.text;
}

TEST(DialogModuleTest, IsLookedForBesideTheProgramThenInItsInstalledFolder) {
  const std::vector<std::string> candidates = DialogModuleCandidates("/opt/wt/bin/whitetrim");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/wt/bin/libwhitetrim-gtk.so");
  EXPECT_EQ(candidates[1].rfind("/opt/wt/bin/", 0), 0u);
  EXPECT_TRUE(candidates[1].ends_with("/whitetrim/libwhitetrim-gtk.so"));
  EXPECT_TRUE(DialogModuleCandidates("").empty());
}

}  // namespace
}  // namespace wt

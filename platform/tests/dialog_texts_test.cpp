// What the program hands the dialog module, the module's globs and shown
// texts, and where the program looks for the module.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display_text.h"
#include "platform/file_filters.h"
#include "platform/posix/module_dialog_backend.h"

namespace wt {
namespace {

// ModuleFilterRecords turns each FileFilter into a C record whose description and patterns are
// compared here by content, in the filters' order.
TEST(ModuleFilterRecordsTest, EachFilterWithItsPatternsInOrder) {
  const std::vector<FileFilter> filters = {
      {"*.bmp;*.jpg;*.png", {"*.bmp", "*.jpg", "*.png"}},
      {"JPEG", {"*.jpeg"}},
  };
  const ModuleFilterRecords records(filters);
  ASSERT_EQ(records.size(), 2u);
  for (uint32_t i = 0; i < records.size(); ++i) {
    const DialogModuleFilter& record = records.data()[i];
    EXPECT_STREQ(record.description, filters[i].description.c_str());
    ASSERT_EQ(record.pattern_count, filters[i].patterns.size());
    for (uint32_t p = 0; p < record.pattern_count; ++p) {
      EXPECT_STREQ(record.patterns[p], filters[i].patterns[p].c_str());
    }
  }
  // An empty filter list yields no records.
  EXPECT_EQ(ModuleFilterRecords({}).size(), 0u);
}

TEST(FilterPatternTest, PatternsMatchWithoutRegardToCase) {
  // Each ASCII letter becomes a bracket of its lower and upper case; the dot and the star are kept
  // as they are.
  EXPECT_EQ(CaseInsensitivePattern("*.png"), "*.[pP][nN][gG]");
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The glob must match the whole name, so "scan.png.txt" fails; "?" needs exactly one byte, so
  // "ac.bmp" fails; the bytes of é are not folded, only the ASCII "t".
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
    // fnmatch is given no flags, so it folds no case itself: any case-blind match here comes from
    // the rewritten glob.
    EXPECT_EQ(fnmatch(glob.c_str(), c.name, 0) == 0, c.matches)
        << c.pattern << " as " << glob << " on " << c.name;
  }
}

// DisplayTextOf turns CR LF and a lone CR into LF, keeps tabs and valid UTF-8, and puts one U+FFFD
// (EF BF BD) in for each byte of a bad sequence: the overlong pair gives two, the surrogate three,
// the four bytes above U+10FFFF four, and the two bytes cut short at the end two.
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

// The first candidate sits in the program's own folder; the second starts with that folder too and
// ends in whitetrim/libwhitetrim-gtk.so. An empty program path yields no candidates.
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

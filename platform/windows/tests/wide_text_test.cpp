/*
 * Checks the UTF-8 and UTF-16 conversions. Ordinary names round-trip unchanged, a character beyond
 * U+FFFF becomes a surrogate pair, an unpaired surrogate survives UTF-16 to UTF-8 and back, and
 * malformed UTF-8 becomes U+FFFD.
 */
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace wt {
namespace {

TEST(WideTextTest, NamesGoToUtf16AndBackUnchanged) {
  const std::string names[] = {
      "",
      "scan.png",
      "C:\\pics\\\xC3\xBC \xC3\xB1.png",             // ü ñ
      "\xE6\x97\xA5\xE6\x9C\xAC.jpg",                // two CJK characters
      "\xF0\x9F\x98\x80.bmp",                        // beyond U+FFFF: a surrogate pair
  };
  for (const std::string& name : names) {
    EXPECT_EQ(Utf8Of(WideOf(name)), name) << name;
  }
  EXPECT_EQ(WideOf("\xC3\xBC"), std::wstring(1, wchar_t{0xFC}));
  EXPECT_EQ(WideOf("\xF0\x9F\x98\x80"), (std::wstring{wchar_t{0xD83D}, wchar_t{0xDE00}}));
}

TEST(WideTextTest, ALoneSurrogateInASystemNameSurvivesTheRoundTrip) {
  // Both surrogates are unpaired: 0xD800 is followed by 'b', and 0xDC00 has no high half before
  // it.
  const std::wstring lone{L'a', wchar_t{0xD800}, L'b', wchar_t{0xDC00}};
  EXPECT_EQ(WideOf(Utf8Of(lone)), lone);
}

TEST(WideTextTest, BytesOfNoSequenceBecomeReplacementCharacters) {
  const std::wstring replacement(1, wchar_t{0xFFFD});
  EXPECT_EQ(WideOf("\xFF"), replacement);
  EXPECT_EQ(WideOf("a\xC3"), L"a" + replacement);              // cut short
  EXPECT_EQ(WideOf("\xC0\xAF"), replacement + replacement);    // overlong "/"
  EXPECT_EQ(WideOf("\xF4\x90\x80\x80").substr(0, 1), replacement);  // past U+10FFFF
}

}  // namespace
}  // namespace wt

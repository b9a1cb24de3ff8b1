/*
 * Checks the filter list's UTF-16 layout, including its embedded zeros and UTF-8 descriptions
 * turned into UTF-16.
 */
#include "platform/windows/dialog_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace wt {
namespace {

using namespace std::string_literals;

TEST(WindowsDialogTextsTest, TheFilterListKeepsItsZerosInUtf16) {
  EXPECT_EQ(WideFilterOf({{"*.bmp;*.jpg;*.png", {"*.bmp", "*.jpg", "*.png"}}}),
            L"*.bmp;*.jpg;*.png\0*.bmp;*.jpg;*.png\0\0"s);
  EXPECT_EQ(WideFilterOf({{"Bilder \xC3\xBC", {"*.png"}}, {"J", {"*.jpg", "*.jpeg"}}}),
            L"Bilder \u00fc\0*.png\0J\0*.jpg;*.jpeg\0\0"s);
  // With no filters, only the closing zero is left.
  EXPECT_EQ(WideFilterOf({}), L"\0"s);
}

}  // namespace
}  // namespace wt

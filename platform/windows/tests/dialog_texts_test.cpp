#include "platform/windows/dialog_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/open_file_texts.h"

namespace wt {
namespace {

using namespace std::string_literals;

TEST(WindowsDialogTextsTest, TheFilterListKeepsItsZerosInUtf16) {
  const auto filter = MakeFilterText("*.bmp;*.jpg;*.png|*.bmp;*.jpg;*.png");
  EXPECT_EQ(WideFilterOf(filter.get()), L"*.bmp;*.jpg;*.png\0*.bmp;*.jpg;*.png\0\0"s);
  const auto pairs = MakeFilterText("Bilder \xC3\xBC|*.png|J|*.jpg");
  EXPECT_EQ(WideFilterOf(pairs.get()), L"Bilder \u00fc\0*.png\0J\0*.jpg\0\0"s);
  EXPECT_EQ(WideFilterOf(MakeFilterText("").get()), L"\0"s);
  EXPECT_EQ(WideFilterOf(nullptr), L"\0"s);
}

}  // namespace
}  // namespace wt

#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace wt {
namespace {

TEST(ProgressLineTest, TheTextFitsTheTerminalAndQuotesTheName) {
  const std::string long_name = "scans/" + std::string(60, 'x') + "/scan_page_number_4.png";
  // Three characters two columns wide each, then ".png".
  const std::string wide_name = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.png";
  struct Case {
    size_t number;
    std::string path;
    unsigned columns;
    std::string text;
  };
  const Case cases[] = {
      {4, "scans/p4.png", 50, "4/12 scans/p4.png"},
      // The end of a long path, three columns short of the last: room for
      // the "^C" a terminal echoes on Ctrl-C, without wrapping.
      {4, long_name, 50, "4/12 ..." + std::string(16, 'x') + "/scan_page_number_4.png"},
      {4, long_name, 30, "4/12 ...n_page_number_4.png"},
      {4, long_name, 0, "4/12 ..." + long_name.substr(long_name.size() - 69)},
      // 27 columns at most on 30: a name of 22 fits, one of 23 is cut.
      {4, std::string(18, 'n') + ".png", 30, "4/12 " + std::string(18, 'n') + ".png"},
      {4, std::string(19, 'n') + ".png", 30, "4/12 ..." + std::string(15, 'n') + ".png"},
      // Too narrow for a name: what fits of the counter.
      {10, long_name, 11, "10/12 "},
      {10, long_name, 7, "10/1"},
      {10, long_name, 3, ""},
      {10, long_name, 1, ""},
      // A name with control bytes as every line quotes it.
      {1, "a\nb\x1B[31m.png", 50, "1/12 $'a\\nb\\033[31m.png'"},
      // Wide characters count two columns, and are never cut in half.
      {1, wide_name, 18, "1/12 " + wide_name},
      {1, wide_name, 17, "1/12 ...\xE8\xAA\x9E.png"},
      {1, wide_name, 16, "1/12 ....png"},
      {1, "\xC3\xA9\xC3\xA9\xC3\xA9.png", 15, "1/12 \xC3\xA9\xC3\xA9\xC3\xA9.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::TextOf(c.number, 12, c.path, c.columns), c.text)
        << c.path << " on " << c.columns << " columns";
  }
}

}  // namespace
}  // namespace wt

#include "app/outcome_json.h"

#include <gtest/gtest.h>

#include <string>

namespace wt {
namespace {

TEST(OutcomeJsonTest, StringsAreEscapedAndOddBytesSurviveAsSurrogates) {
  struct Case {
    std::string text;
    std::string json;
  };
  // The encoded surrogate is treated as three invalid bytes, each escaped on its own, while valid
  // multibyte UTF-8 passes through unescaped.
  const Case cases[] = {
      {"a.png", "\"a.png\""},
      {"q\"b\\c.png", "\"q\\\"b\\\\c.png\""},
      {"a\nb\tc\rd\x01\x7f", "\"a\\nb\\tc\\rd\\u0001\\u007f\""},
      {"caf\xc3\xa9 \xe6\x96\x87.png", "\"caf\xc3\xa9 \xe6\x96\x87.png\""},
      {"\xc2\x9b" "31m", "\"\\u009b31m\""},                // C1: a terminal's command
      {"x\xff\xc3.png", "\"x\\udcff\\udcc3.png\""},         // not UTF-8
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},        // an encoded surrogate
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(OutcomeJsonTest, OneObjectForEachKindOfOutcome) {
  PictureOutcome written;
  written.written = true;
  written.measured = true;
  written.width = 40;
  written.height = 30;
  written.box = Rect{10, 8, 12, 10};
  written.output_path = "out/~a.png";
  // "removed" is derived from the box and the picture size: top 8 and left 10 come from y and x,
  // right is 40 - 10 - 12 = 18, and bottom is 30 - 8 - 10 = 12.
  EXPECT_EQ(OutcomeJsonLine("a.png", written),
            "{\"path\": \"a.png\", \"width\": 40, \"height\": 30, "
            "\"box\": {\"x\": 10, \"y\": 8, \"width\": 12, \"height\": 10}, "
            "\"removed\": {\"top\": 8, \"right\": 18, \"bottom\": 12, \"left\": 10}, "
            "\"output\": \"out/~a.png\", \"outcome\": \"written\", \"changed\": true}");
  PictureOutcome measured = written;
  measured.written = false;
  // A box covering the whole 40x30 picture that was not written gives a null output and changed
  // false.
  measured.box = Rect{0, 0, 40, 30};
  EXPECT_NE(OutcomeJsonLine("a.png", measured)
                .find("\"output\": null, \"outcome\": \"not written\", \"changed\": false}"),
            std::string::npos);
  PictureOutcome failed;
  failed.message = "invalid \tproportions.\r\nwidth or height is 0!";
  // Nothing was measured, so every size field is null, changed is null, and the message is escaped
  // into "error".
  EXPECT_EQ(OutcomeJsonLine("a.bmp", failed),
            "{\"path\": \"a.bmp\", \"width\": null, \"height\": null, \"box\": null, "
            "\"removed\": null, \"output\": null, \"outcome\": \"error\", \"changed\": null, "
            "\"error\": \"invalid \\tproportions.\\r\\nwidth or height is 0!\"}");
  failed.message = "can't load image!";
  failed.cause = "no such file";
  // The cause follows the message in parentheses inside the one error string.
  EXPECT_NE(OutcomeJsonLine("a.png", failed)
                .find("\"error\": \"can't load image! (no such file)\""),
            std::string::npos);
  PictureOutcome skipped;
  skipped.skipped = true;
  // A skipped picture has its own outcome word, separate from written, not written and error.
  EXPECT_NE(OutcomeJsonLine("~a.png", skipped).find("\"outcome\": \"skipped\""),
            std::string::npos);
}

}  // namespace
}  // namespace wt

// What the command line asks the report of a run to show.
#pragma once

#include <cstdint>

namespace wt {

enum class PrintStyle : uint8_t {
  kNone,
  kText,  // --print: "PATH: WxH+X+Y of W0xH0"
  kJson,  // --print=json: one JSON object per line
};

struct ReportSettings {
  PrintStyle print = PrintStyle::kNone;
  // --check: the exit status says whether any picture has a margin to trim.
  bool check = false;
};

}  // namespace wt

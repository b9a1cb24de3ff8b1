#include "platform/dialogs.h"

#include <cstdio>

namespace wt {

std::string AskOpenFileName(const char*, const char*, const char*, int) {
  return {};
}

int ShowMessageBox(const char* title, const char* text, uint32_t) {
  std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "",
               text != nullptr ? text : "");
  return 1;
}

bool DialogsAvailable() { return false; }

}  // namespace wt

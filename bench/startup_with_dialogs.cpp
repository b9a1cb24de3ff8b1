// whitetrim with its dialog module loaded and GTK started before the trim,
// as every run would pay if the program linked GTK: startup_bench.sh sets it
// against a plain run on the same picture. Must sit beside the module.
#include <cstdio>

#include "app/run_whitetrim.h"
#include "platform/dialogs.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  if (!wt::DialogsAvailable()) {
    std::fprintf(stderr, "startup_with_dialogs: the dialog module did not start\n");
    return 3;
  }
  return wt::RunWhitetrim(wt::ProgramArguments(argc, argv));
}

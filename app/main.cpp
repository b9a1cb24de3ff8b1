#include "app/run_whitetrim.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  wt::SetProgramArguments(argc, argv);
  return wt::RunWhitetrim();
}

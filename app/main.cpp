#include "app/trim_driver.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  wt::SetProgramArguments(argc, argv);
  return wt::RunWhitetrim();
}

/*
 * Prepares the user interface, then runs whitetrim on the program's arguments.
 */
#include "app/run_whitetrim.h"
#include "platform/program_arguments.h"
#include "platform/user_interface_start.h"

int main(int argc, char** argv) {
  wt::PrepareUserInterface();
  return wt::RunWhitetrim(wt::ProgramArguments(argc, argv));
}

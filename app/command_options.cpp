#include "app/command_options.h"

#ifndef WHITETRIM_VERSION
#define WHITETRIM_VERSION "unknown"
#endif

namespace wt {

CommandRequest ReadCommandOptions(const std::vector<std::string>& arguments) {
  CommandRequest request;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (!options_ended) {
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      CommandRequest::Kind option = CommandRequest::Kind::kTrim;
      if (argument == "-h" || argument == "--help") option = CommandRequest::Kind::kHelp;
      if (argument == "--version") option = CommandRequest::Kind::kVersion;
      if (option != CommandRequest::Kind::kTrim) {
        if (request.kind == CommandRequest::Kind::kTrim) request.kind = option;
        continue;
      }
    }
    request.pictures.push_back(argument);
  }
  return request;
}

std::string VersionText() { return std::string("whitetrim ") + WHITETRIM_VERSION; }

std::string UsageLine() { return "usage: whitetrim PICTURE...  (whitetrim --help tells more)"; }

std::string HelpText() {
  return "usage: whitetrim [PICTURE...]\n"
         "       whitetrim -h | --help | --version\n"
         "\n"
         "Trims the white margin off each PICTURE, in order: keeps the smallest\n"
         "rectangle holding every pixel that is not pure white (#FFFFFF) and writes\n"
         "it beside the picture as ~NAME (scans/a.png gives scans/~a.png), in the\n"
         "format the extension names: .bmp, .png, .jpg or .jpeg, in any case.\n"
         "BMP, PNG, JPEG and ICO pictures are read, whatever their name says.\n"
         "An existing ~NAME is replaced only by a complete new one.\n"
         "\n"
         "Without a PICTURE it asks for one with an open-file dialog, shown by its\n"
         "GTK 3 module when there is a display; problems are then shown in a box\n"
         "titled \"error\" as well as on standard error.\n"
         "\n"
         "  -h, --help   show this help and exit\n"
         "  --version    show the version and exit\n"
         "  --           every argument after it is a picture, even one named -h\n"
         "\n"
         "Exit status: 0 when every picture was written (or the dialog cancelled),\n"
         "1 when any was not, 2 when no picture was named and no dialog can be shown.\n";
}

}  // namespace wt

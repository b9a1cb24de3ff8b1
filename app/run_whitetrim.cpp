#include "app/run_whitetrim.h"

#include <cstdio>

#include "app/batch_trim.h"
#include "app/command_options.h"
#include "app/trim_driver.h"
#include "core/limits.h"
#include "platform/dialogs.h"
#include "platform/process_signals.h"
#include "platform/standard_streams.h"
#include "platform/system_memory.h"

namespace wt {
namespace {

// The picture the user chooses in the open-file dialog, or the empty text.
std::string AskForPicture() {
  // The dialog's list of file types, the first one preselected: the usual
  // three, then every extension of a format that is read (the dialogs match
  // them in any case).
  const std::vector<FileFilter> filters = {
      {"*.bmp;*.jpg;*.png", {"*.bmp", "*.jpg", "*.png"}},
      {"*.bmp;*.jpg;*.jpeg;*.png;*.ico", {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.ico"}},
  };
  return AskOpenFileName("choooose", filters, 0);
}

}  // namespace

int TrimNamedPictures(const std::vector<std::string>& pictures, const TrimSettings& settings,
                      const ReportSettings& report) {
  Limits limits = DefaultLimits(UsableMemoryBytes());
  limits.pages = {AllocateSystemPages, FreeSystemPages};
  // An empty name is a picture too, one that cannot be loaded: only a
  // command line naming none asks for one.
  if (!pictures.empty()) return TrimPictureBatch(pictures, settings, report, limits);
  if (!DialogsAvailable()) {
    std::fprintf(stderr, "%s\n", UsageLine().c_str());
    return kExitUsage;
  }
  const std::string path = AskForPicture();
  if (path.empty()) return kExitDone;
  return TrimPictureBatch({path}, settings, report, limits);
}

int RunWhitetrim(const std::vector<std::string>& arguments) {
  ReserveStandardStreams();
  const CommandRequest request = ReadCommandOptions(arguments);
  PrepareProcessSignals();
  if (request.kind == CommandRequest::Kind::kUsageError) {
    std::fprintf(stderr, "whitetrim: %s\n%s\n", request.error.c_str(), TryHelpLine().c_str());
    std::fflush(stderr);
    return kExitUsage;
  }
  if (request.kind == CommandRequest::Kind::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitError;
  }
  if (request.kind == CommandRequest::Kind::kVersion) {
    std::printf("%s\n", VersionText().c_str());
    return std::fflush(stdout) == 0 ? kExitDone : kExitError;
  }
  return TrimNamedPictures(request.pictures, request.settings, request.report);
}

}  // namespace wt

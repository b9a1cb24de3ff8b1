// The program: its options, the pictures named or the one the dialog gives,
// and the exit status.
#pragma once

#include <string>
#include <vector>

#include "app/report_settings.h"
#include "app/trim_settings.h"

namespace wt {

// The flow for the pictures as given; none asks with the open-file dialog (or is a usage error when none can be shown). The
// settings apply to every picture, the dialog's included.
int TrimNamedPictures(const std::vector<std::string>& pictures,
                      const TrimSettings& settings = {}, const ReportSettings& report = {});

// The options and pictures of the program's arguments (those after its
// name); yields the exit status.
int RunWhitetrim(const std::vector<std::string>& arguments);

}  // namespace wt

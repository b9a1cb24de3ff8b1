// Nothing to prepare: the GTK dialog module starts its toolkit itself, and
// only when a dialog is shown.
#include "platform/user_interface_start.h"

namespace wt {

void PrepareUserInterface() {}

}  // namespace wt

// The common controls are registered once, at start-up: the open-file dialog
// and the message box then draw with version 6 of them, as the program's
// manifest asks, in the system's current style.
#include "platform/user_interface_start.h"

#include <windows.h>
#include <commctrl.h>

namespace wt {

void PrepareUserInterface() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  // A failure leaves the older controls, with which the dialogs still work.
  InitCommonControlsEx(&controls);
}

}  // namespace wt

// What the system's user interface needs before the program shows anything.
#pragma once

namespace wt {

// Called once at start-up, before any dialog or message box. On Windows it
// registers the common controls (version 6, which the manifest asks for) that
// the system's dialogs and boxes are drawn with; elsewhere it does nothing,
// since the dialog module is loaded only when a dialog is needed.
void PrepareUserInterface();

}  // namespace wt

// The start-up and shutdown of node dialogs. Both can run again in one process.

#pragma once

namespace kestrune {

// The types of node dialogs and their stored forms.
void RegisterDlgTypes();

// Fills the node registry and makes the dialog manager.
void DlgSystemInitialize();
// Stops every running dialog, and empties the node registry and the clipboard.
void DlgSystemShutdown();

}  // namespace kestrune

// The start-up and shutdown of node dialogs. Both can run again in one process.

#pragma once

namespace kestrune {

// The types of node dialogs and their stored forms.
void RegisterDlgTypes();

// Fills the node registry.
void DlgSystemInitialize();
// Empties the node registry and the clipboard.
void DlgSystemShutdown();

}  // namespace kestrune

#pragma once

#include "core/ui/EditActions.h"

// The main window's edit menu and edit buttons on the control that has the focus: the
// shared edit commands (core/ui/EditActions.h) where they know the control; any other
// control gets the key that means the command, as if the user had pressed it there.
void editFocusedControl(EditAction action);

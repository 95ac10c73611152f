#pragma once

class QWidget;

enum class EditAction { Redo, Undo, Cut, Copy, Paste, Delete, SelectAll };

// The standard edit commands on a control, as the main window's edit menu and buttons and
// the grid menu offer them: text editors (line edits, text edits, spin boxes, editable
// combo boxes) act on their text, a read-only one only copies and selects; Delete
// removes the selected text only. An item view copies its selected cells as
// tab-separated lines, as shown, and selects all rows. Other controls ignore them:
// false for those.
bool applyEditAction(EditAction action, QWidget *target);

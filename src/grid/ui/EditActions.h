#pragma once

class QWidget;

enum class EditAction { Redo, Undo, Cut, Copy, Paste, Delete, SelectAll };

// The standard edit commands on a control, as the edit menus offer them: text editors
// (line edits, text edits, spin boxes, editable combo boxes) act on their text; Delete
// removes the selected text only. An item view copies its selected cells as
// tab-separated lines, as shown, and selects all rows. Other controls ignore them.
void applyEditAction(EditAction action, QWidget *target);

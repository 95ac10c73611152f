#pragma once

class QMenu;
class QPrinter;
class QWidget;

// PopupMenu_Print: the one-entry print menu (打印) of the list-like controls that are not
// data grids: list, tree and table views and rich edits whose Tag is 0 and that have no
// context menu of their own. 打印 opens the print preview of the control it was opened on.
namespace PrintMenu {

QMenu *shared();
// Gives the window's list-like controls the print menu (run with the grid preparation).
void attach(QWidget *window);
// Paints the control on the printer; the number of pages, 0 when it cannot be printed.
int printControl(QWidget *control, QPrinter &printer);
// The modal print preview of the control.
void preview(QWidget *control);

}  // namespace PrintMenu

#pragma once

#include <QString>

class QWidget;
class DataGrid;

// The grid preparation the main window runs the first time a window becomes active:
// every plain DataGrid of the window (not a subclass) whose Tag is 0 gets
//  - its designed layout written to <Placement>/<window>_default.ini,
//  - <Placement>/<window>.ini as its layout file, loaded when it exists,
//  - the shared grid menu when it has no menu of its own,
//  - its layout stored into the layout file when the window closes, when the grid is
//    destroyed and when the program quits.
// Each grid has the section <window>_<grid> in both files. The window's other list-like
// controls get the print menu (PrintMenu.h).

// Registers the preparation with the main window's message hook; main() calls it once.
void installGridPreparation();

// Prepares the grids of one window (a top-level window, an MDI child's form, or the MDI
// sub-window holding it).
void prepareGrids(QWidget *window);

// The name layout files use for a window: its object name, else its class name.
QString windowName(const QWidget *window);
// The name of a grid in section names: its object name, else its class name.
QString gridName(const DataGrid *grid);

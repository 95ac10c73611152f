#pragma once

class QMdiArea;

// The main window's 窗口 menu on its MDI area. Hidden and minimised windows take no part
// in the first three.
// Each window one title bar down and right of the one before, all of one size.
void cascadeWindows(QMdiArea *mdi);
// Side by side, each the area's full height.
void tileWindowsVertically(QMdiArea *mdi);
// One above the other, each the area's full width.
void tileWindowsHorizontally(QMdiArea *mdi);
// Minimised windows in rows along the bottom edge, left to right.
void arrangeMinimisedWindows(QMdiArea *mdi);

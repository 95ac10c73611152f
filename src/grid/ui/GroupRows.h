#pragma once

class QTableView;

// How a grid's view shows the group rows of a GroupModel: each group row is painted
// across the whole width of the view with its caption, indented by its level, after
// a mark telling whether the group is open (▼) or closed (▶).
namespace GroupRows {

// Paints the group rows over a view whose model is a GroupModel (after the view painted
// its cells); withCaption false paints only their background (a view right of the caption).
void paint(QTableView *view, bool withCaption = true);

}  // namespace GroupRows

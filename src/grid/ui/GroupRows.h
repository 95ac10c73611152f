#pragma once

class QTableView;

// How a grid's view shows the group rows of a GroupModel: each group row is painted
// across the whole width of the view with its caption, indented by its level, after
// a mark telling whether the group is open (▼) or closed (▶).
namespace GroupRows {

// What of a group row a view paints besides its background.
enum class Part {
    Background,      // a band right of the caption
    Mark,            // the band fixed at the left: the open/closed mark
    Caption,         // the scrolling view beside a left band: the caption
    MarkAndCaption,  // the view without a left band
};

// Paints the group rows over a view whose model is a GroupModel (after the view painted
// its cells). The caption keeps between captionLeft and captionRight (viewport x), so
// that fixed bands over the view leave it whole; a caption too long loses its middle,
// never the number of records at its end.
void paint(QTableView *view, Part part, int captionLeft = 0, int captionRight = -1);

}  // namespace GroupRows

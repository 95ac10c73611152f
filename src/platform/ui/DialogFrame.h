#pragma once

class QWidget;

// The frame of a dialog: a caption with a close button only, no minimise or maximise
// button (the window manager offers them on a plain Qt dialog). When it is shown, the
// dialog is made wide enough for its whole caption, so that the window manager does not cut
// it. Call it in the dialog's constructor, before it is first shown.
void useDialogFrame(QWidget *dialog);

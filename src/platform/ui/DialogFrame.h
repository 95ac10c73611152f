#pragma once

class QWidget;

// The frame of a dialog: a caption with a close button only, no minimise or maximise
// button (the window manager offers them on a plain Qt dialog). Call it in the dialog's
// constructor, before it is first shown.
void useDialogFrame(QWidget *dialog);

#include "platform/ui/DialogFrame.h"

#include <QWidget>

void useDialogFrame(QWidget *dialog)
{
    // Keeps what the dialog set beyond its kind (stays on top, frameless, fixed size).
    const Qt::WindowFlags kept = dialog->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | kept);
}

#include "platform/ui/DialogFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace {

// Widens a dialog to its caption when it is shown: the caption's text in a bold title font,
// with room for the window manager's icon, its buttons (some window managers, openbox
// among them, give a dialog minimise and maximise buttons too) and frame.
class CaptionWidth : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QWidget *>(watched);
        if (dialog && event->type() == QEvent::Show)
            fit(dialog);
        return false;
    }

private:
    void fit(QWidget *dialog)
    {
        QFont font = QApplication::font();
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int needed = metrics.horizontalAdvance(dialog->windowTitle()) + 6 * metrics.height() + 24;
        if (needed <= m_width)
            return;
        m_width = needed;
        // A layout of fixed size sets the width itself: it is given the caption's width.
        if (auto *box = qobject_cast<QBoxLayout *>(dialog->layout());
            box && box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft) {
            const QMargins margins = box->contentsMargins();
            box->addStrut(needed - margins.left() - margins.right());
            box->activate();
        } else if (dialog->minimumWidth() < needed) {
            dialog->setMinimumWidth(std::min(needed, dialog->maximumWidth()));
        }
        if (dialog->width() < needed)
            dialog->resize(std::min(needed, dialog->maximumWidth()), dialog->height());
    }

    int m_width = 0;  // the width given so far
};

}  // namespace

void useDialogFrame(QWidget *dialog)
{
    // Keeps what the dialog set beyond its kind (stays on top, frameless, fixed size).
    const Qt::WindowFlags kept = dialog->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | kept);
    dialog->installEventFilter(new CaptionWidth(dialog));
}

/*
 * Builds a resizable dialog with two unwrapped plain-text panes side by side in a horizontal
 * splitter: the script on the left, its remarks on the right. Callers fill Memo_SQL and
 * Memo_Remark.
 */
#include "dbtools/ui/Tw_ShowSQL.h"

#include "platform/ui/DialogFrame.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

Tw_ShowSQL::Tw_ShowSQL(QWidget *parent) : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("Tw_ShowSQL"));
    setWindowTitle(QStringLiteral("显示SQL语法"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    Memo_SQL = new QPlainTextEdit(splitter);
    Memo_SQL->setObjectName(QStringLiteral("Memo_SQL"));
    Memo_Remark = new QPlainTextEdit(splitter);
    Memo_Remark->setObjectName(QStringLiteral("Memo_Remark"));
    for (QPlainTextEdit *memo : {Memo_SQL, Memo_Remark})
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    splitter->addWidget(Memo_SQL);
    splitter->addWidget(Memo_Remark);
    // Stretch factors 2 and 1 give the left pane two thirds of whatever width the splitter shares
    // out.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
    resize(640, 420);
    // Centres the 640x420 dialog on its screen's available area. This is skipped when no screen is
    // known.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

/*
 * Asks the operator to confirm with the note on what compaction does, shows a wait window and
 * compacts the account's Access file in place. If the compaction throws, the wait window is
 * released as the stack unwinds and no completion message appears.
 */
#include "accounts/AccountCompaction.h"

#include "core/Compaction.h"
#include "core/Program.h"
#include "platform/UiServices.h"

#include <QStringList>

namespace {

const QChar CR(u'\r');
const QString CompactionFormat = QStringLiteral("2000");

QString compactionNote()
{
    return QStringList{
        QStringLiteral("    注：该功能清除帐套数据库的冗余数据，经常使用"),
        QStringLiteral("该功能可以提高系统性能。"),
        QStringLiteral("    使用本功能之前建议先进行帐套备份操作。"),
    }.join(CR);
}

}  // namespace

void compactAccountFile(const QString &path)
{
    const QString password = Program::instance().accessPassword();
    // The same program Access password opens the file and protects the compacted result.
    compactAccessFile(path, password, password, CompactionFormat);
}

bool compactAccount(const AccountRecord &row)
{
    if (!ask(QStringLiteral("确信压缩该帐套吗?") + CR + compactionNote()))
        return false;
    std::unique_ptr<WaitWindow> wait = ui().openWaitWindow(WaitKind::Delay);
    wait->setText(0, QStringLiteral("正在压缩帐套，请稍候..."));
    wait->repaint();
    compactAccountFile(row.path.trimmed());
    wait.reset();
    showMessage(QStringLiteral("帐套压缩完成!"));
    return true;
}

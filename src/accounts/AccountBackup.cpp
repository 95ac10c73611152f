#include "accounts/AccountBackup.h"

#include "accounts/TableCopy.h"
#include "core/Compaction.h"
#include "core/FileUtils.h"
#include "core/Program.h"
#include "core/TableLists.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QChar CR('\r');
const QString CompactionFormat = QStringLiteral("2000");

QString backupFolder()
{
    const SettingsFile settings = SettingsFile::ofProgram();
    const QString configured = settings.exists() ? settings.backupPath() : QString();
    if (!configured.isEmpty())
        return configured;
    return Program::instance().rootFolder() + QStringLiteral("backup");
}

// What is wrong with a written backup file: empty when it opens with the Access
// password and passes the engine's integrity check, otherwise the engine's words.
QString backupFileProblem(const QString &file)
{
    try {
        db::Connection connection(connstr::accessClosed(file, Program::instance().accessPassword()));
        connection.open();
        const QString result = db::sqlite::integrityCheck(connection);
        if (result == QLatin1String("ok"))
            return QString();
        // the engine lists up to a hundred problems; a few say enough
        return result.split('\n').mid(0, 10).join(CR);
    } catch (const Error &e) {
        return e.text();
    }
}

// Records a backup that passed the check in the row and in the settings file.
bool recordBackup(AccountRecord &row, const QString &file, const QString &time, const QString &problem)
{
    if (!problem.isEmpty()) {
        showMessage(QStringLiteral("帐套数据备份文件校验失败!") + CR + problem);
        return false;
    }
    row.lastbackuptime = time;
    row.backupfilepath = file;
    SettingsFile settings = SettingsFile::ofProgram();
    if (settings.exists())
        settings.writeBackupKeys(row.name.trimmed(), time, file);
    return true;
}

QString nowText()
{
    return SettingsFile::backupTimeText(QDateTime::currentDateTime());
}

bool backupAccessAccount(AccountRecord &row, AccountWorkspace &ws, const QString &chosen)
{
    auto wait = ui().openWaitWindow(WaitKind::Delay);
    wait->setText(0, QStringLiteral("正在进行帐套数据备份操作，请稍候..."));
    wait->repaint();

    // The second connection too: an earlier import leaves it open on this file, and an
    // open file cannot be compacted.
    ws.account.close();
    ws.second.close();

    const QString accountFile = row.path.trimmed();
    const QString password = Program::instance().accessPassword();
    compactAccessFile(accountFile, password, password, CompactionFormat);
    ui().processEvents();
    copyFile(accountFile, chosen);
    ui().processEvents();
    const QString time = nowText();
    const QString problem = backupFileProblem(chosen);
    wait.reset();

    if (!recordBackup(row, chosen, time, problem))
        return false;
    showMessage(QStringLiteral("帐套数据备份完成!"));
    return true;
}

bool backupServerAccount(AccountRecord &row, AccountWorkspace &ws, const QString &chosen)
{
    const QString backupTemplate = Program::instance().inProgramFolder(QStringLiteral("template.mdb"));
    if (!QFileInfo::exists(backupTemplate)) {
        showMessage(QStringLiteral("系统临时数据库不存在，不能进行帐套数据备份工作!"));
        return false;
    }

    auto progress = ui().openWaitWindow(WaitKind::Progress);
    progress->setText(0, QStringLiteral("正在备份帐套数据，请稍候..."));
    progress->showSecondLevel();
    progress->repaint();

    copyFile(backupTemplate, chosen);

    ws.account.close();
    try {
        ws.account.open(connstr::sqlServer(row.username.trimmed(), row.password.trimmed(),
                                           row.database.trimmed(), row.server.trimmed()));
    } catch (const Error &e) {
        ws.account.close();
        showMessage(QStringLiteral("帐套数据库联接失败!") + CR + e.text());
        return false;
    }

    const QString password = Program::instance().accessPassword();
    ws.second.close();
    try {
        ws.second.open(connstr::accessPersisted(chosen, password));
    } catch (const Error &e) {
        ws.second.close();
        showMessage(QStringLiteral("备份数据库联接失败!") + CR + e.text());
        return false;
    }

    TableCopy(ws.account, ws.second, CopyMember::Backup).run(tables::accountTables(), *progress);
    ws.account.close();
    ws.second.close();

    compactAccessFile(chosen, password, password, CompactionFormat);
    progress.reset();

    const QString time = nowText();
    if (!recordBackup(row, chosen, time, backupFileProblem(chosen)))
        return false;
    showMessage(QStringLiteral("帐套数据备份完成!"));
    return true;
}

}  // namespace

QString proposedBackupFile(const AccountRecord &row)
{
    const QString folder = backupFolder();
    if (row.type != account::AccessType)
        return folder + '/' + row.name.trimmed() + QStringLiteral(".bck");

    // The extension is everything from the file name's last dot; its first occurrence
    // in the name becomes ".bck" (a.mdb.mdb -> a.bck.mdb).
    QString name = QFileInfo(row.path.trimmed()).fileName();
    const int dot = name.lastIndexOf('.');
    if (dot >= 0) {
        const QString extension = name.mid(dot);
        name.replace(name.indexOf(extension), extension.size(), QStringLiteral(".bck"));
    }
    return folder + '/' + name;
}

bool backupAccount(AccountRecord &row, AccountWorkspace &ws)
{
    const QString chosen = ui().getSaveFileName(QString(), proposedBackupFile(row),
                                                QStringLiteral("bck Files(*.bck)|*.bck"), QString());
    if (chosen.isEmpty())
        return false;
    if (QFileInfo::exists(chosen) && !ask(QStringLiteral("该帐套数据备份文件已存在，需要覆盖吗?")))
        return false;
    if (row.type == account::AccessType)
        return backupAccessAccount(row, ws, chosen);
    return backupServerAccount(row, ws, chosen);
}

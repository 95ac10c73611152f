#include "accounts/AccountBackup.h"

#include "accounts/AccountCompaction.h"
#include "core/AccountTable.h"
#include "core/FileUtils.h"
#include "core/TableCopy.h"
#include "core/Program.h"
#include "core/TableLists.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/FileSystem.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

const QChar CR('\r');

QString backupFolder()
{
    const SettingsFile settings = SettingsFile::ofProgram();
    const QString configured = settings.exists() ? settings.backupPath() : QString();
    if (!configured.isEmpty())
        return configured;
    return Program::instance().rootFolder() + QStringLiteral("backup");
}

QString copyFailed(const QString &file, const QString &reason)
{
    return QStringLiteral("无法复制文件!") + CR + file + CR + reason;
}

// The new backup is written under a hidden name beside the chosen file and renamed over
// it only after it passed the check, so that a failure at any point (or the end of the
// program) leaves an older backup of that name as it was. Removed unless placed. The
// pending file is readable by its owner only (it holds the account users' passwords) and
// locked while this program works on it: a pending file of the same chosen name that no
// living program holds was left by one that was killed, and goes when the next backup
// into that folder starts.
class PendingBackup {
public:
    explicit PendingBackup(const QString &chosen) : m_chosen(chosen)
    {
        // An existing backup that may not be written is refused as the system would
        // refuse to overwrite it (a rename would replace it regardless).
        if (QFileInfo::exists(chosen)) {
            QFile probe(chosen);
            if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
                throw Error(copyFailed(chosen, probe.errorString()));
        }
        const QFileInfo info(chosen);
        // The folder's lock keeps another backup from taking a pending file for left
        // behind between its making and its lock.
        std::unique_ptr<files::FileLock> folderLock;
        try {
            folderLock = std::make_unique<files::FileLock>(info.absolutePath());
        } catch (const Error &) {
            // a folder that cannot be opened: making the pending file below says why
        }
        if (folderLock)
            removeLeftBehind(info);
        for (;;) {
            m_path = info.absolutePath() + QStringLiteral("/.") + info.fileName()
                + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
            try {
                files::createPrivateFile(m_path);
                break;
            } catch (const Error &e) {
                if (!QFileInfo::exists(m_path))
                    throw Error(copyFailed(chosen, e.text()));
            }
        }
        m_lock = files::FileLock::tryLock(m_path);
    }
    ~PendingBackup()
    {
        if (!m_placed) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    PendingBackup(const PendingBackup &) = delete;
    PendingBackup &operator=(const PendingBackup &) = delete;

    const QString &path() const { return m_path; }
    // An error text naming the chosen file where it names the pending one.
    QString named(QString text) const { return text.replace(m_path, m_chosen); }

    // Copies source's bytes into the pending file.
    void fill(const QString &source)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw Error(copyFailed(m_chosen, in.errorString()));
        QFile out(m_path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(copyFailed(m_chosen, out.errorString()));
        QByteArray buffer;
        while (!(buffer = in.read(1 << 20)).isEmpty()) {
            if (!writeAll(out, buffer.constData(), buffer.size()))
                throw Error(copyFailed(m_chosen, out.errorString()));
        }
        if (in.error() != QFile::NoError)
            throw Error(copyFailed(m_chosen, in.errorString()));
        if (!out.flush())
            throw Error(copyFailed(m_chosen, out.errorString()));
    }

    // The checked file takes the chosen name, and the owner and mode of the backup it
    // replaces.
    void place()
    {
        try {
            files::keepOwnerAndMode(m_chosen, m_path);
            files::syncFile(m_path);
            files::replaceFile(m_path, m_chosen);
        } catch (const Error &e) {
            throw Error(copyFailed(m_chosen, e.text()));
        }
        m_placed = true;
    }

private:
    // Pending files of the chosen name (with their journals) that no living program holds.
    static void removeLeftBehind(const QFileInfo &chosen)
    {
        const QRegularExpression pattern(QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.tmp(-journal)?$")
                                              .arg(QRegularExpression::escape(chosen.fileName())));
        QDir folder = chosen.absoluteDir();
        const QStringList names = folder.entryList({u'.' + chosen.fileName() + QStringLiteral(".*")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            const QRegularExpressionMatch match = pattern.match(name);
            if (!match.hasMatch())
                continue;
            const QString pending = folder.filePath(match.captured(1).isEmpty() ? name : name.chopped(8));
            if (!QFileInfo::exists(pending)) {
                folder.remove(name);  // a journal whose file is gone
                continue;
            }
            if (const std::unique_ptr<files::FileLock> unused = files::FileLock::tryLock(pending)) {
                QFile::remove(pending);
                QFile::remove(pending + QStringLiteral("-journal"));
            }
        }
    }

    QString m_chosen;
    QString m_path;
    std::unique_ptr<files::FileLock> m_lock;  // dropped last: no connection is open then
    bool m_placed = false;
};

using RowCounts = std::vector<std::pair<QString, qlonglong>>;

RowCounts countRows(db::Connection &connection, const QStringList &tables)
{
    RowCounts counts;
    for (const QString &table : tables) {
        std::unique_ptr<db::Cursor> cursor =
            connection.query(QStringLiteral("select count(*) from ") + connection.quoteIdentifier(table.trimmed()));
        counts.emplace_back(table.trimmed(), cursor->next() ? cursor->value(0).toLongLong() : 0);
    }
    return counts;
}

// What is wrong with a written backup file: empty when it opens with the Access
// password, passes the engine's integrity check and holds as many rows in every table
// as the account did; otherwise the engine's words or the tables that differ.
QString backupFileProblem(const QString &file, const RowCounts &accountRows)
{
    try {
        db::Connection connection(connstr::accessClosed(file, Program::instance().accessPassword()));
        connection.open();
        const QString result = db::sqlite::integrityCheck(connection);
        if (result != QLatin1String("ok")) {
            // the engine lists up to a hundred problems; a few say enough
            return result.split('\n').mid(0, 10).join(CR);
        }
        QStringList differences;
        for (const auto &[table, rows] : accountRows) {
            QString backupRows;
            try {
                backupRows = QString::number(countRows(connection, {table}).front().second);
            } catch (const Error &e) {
                backupRows = e.text();
            }
            if (backupRows != QString::number(rows))
                differences << QStringLiteral("%1: 帐套%2条, 备份%3").arg(table).arg(rows).arg(backupRows);
        }
        return differences.join(CR);
    } catch (const Error &e) {
        return e.text();
    }
}

// Records a backup that passed the check in the row and in the settings file.
void recordBackup(AccountRecord &row, const QString &file, const QString &time)
{
    row.lastbackuptime = time;
    row.backupfilepath = file;
    SettingsFile settings = SettingsFile::ofProgram();
    if (settings.exists())
        settings.writeBackupKeys(row.name.trimmed(), time, file);
}

void showCheckFailure(const QString &problem)
{
    showMessage(QStringLiteral("帐套数据备份文件校验失败!") + CR + problem);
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

    // The second connection too: an earlier import leaves it open on this file.
    ws.account.close();
    ws.second.close();

    const QString accountFile = row.path.trimmed();
    const QString password = Program::instance().accessPassword();
    compactAccountFile(accountFile);
    ui().processEvents();

    PendingBackup pending(chosen);
    RowCounts accountRows;
    {
        // Holding the file's write lock, so that the copy is of one state of the file
        // while the business application may be writing to it.
        db::Connection lock(connstr::accessClosed(accountFile, password));
        db::Transaction holding(lock, std::defer_lock);
        try {
            lock.open();
            holding.begin();
            accountRows = countRows(lock, lock.tableNames());
        } catch (const Error &e) {
            throw Error(copyFailed(chosen, e.text()));
        }
        pending.fill(accountFile);
    }
    ui().processEvents();
    const QString time = nowText();
    const QString problem = pending.named(backupFileProblem(pending.path(), accountRows));
    if (!problem.isEmpty()) {
        wait.reset();
        showCheckFailure(problem);
        return false;
    }
    pending.place();
    wait.reset();

    recordBackup(row, chosen, time);
    showMessage(QStringLiteral("帐套数据备份完成!"));
    return true;
}

bool backupServerAccount(AccountRecord &row, AccountWorkspace &ws, const QString &chosen, bool fromStandby)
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

    PendingBackup pending(chosen);
    pending.fill(backupTemplate);

    ws.account.close();
    try {
        ws.account.open(accountBackupConnectionString(row, fromStandby));
    } catch (const Error &e) {
        ws.account.close();
        progress.reset();
        showMessage(QStringLiteral("帐套数据库联接失败!") + CR + e.text());
        return false;
    }

    const QString password = Program::instance().accessPassword();
    ws.second.close();
    try {
        ws.second.open(connstr::accessPersisted(pending.path(), password));
    } catch (const Error &e) {
        ws.account.close();
        ws.second.close();
        progress.reset();
        showMessage(QStringLiteral("备份数据库联接失败!") + CR + pending.named(e.text()));
        return false;
    }

    RowCounts accountRows;
    try {
        // One snapshot of the account for the copy and the counts it is checked against.
        db::Transaction snapshot(ws.account);
        ws.account.execute(QStringLiteral("set transaction isolation level repeatable read, read only"));
        TableCopy(ws.account, ws.second, backupCopyOptions()).run(tables::accountTables(), *progress);
        accountRows = countRows(ws.account, tables::accountTables());
        snapshot.rollback();
    } catch (const Error &e) {
        ws.account.close();
        ws.second.close();
        progress.reset();
        showMessage(QStringLiteral("帐套数据备份失败!") + CR + pending.named(e.text()));
        return false;
    }
    ws.account.close();
    ws.second.close();

    try {
        compactAccountFile(pending.path());
    } catch (const Error &e) {
        throw Error(pending.named(e.text()));
    }
    progress.reset();

    const QString time = nowText();
    const QString problem = pending.named(backupFileProblem(pending.path(), accountRows));
    if (!problem.isEmpty()) {
        showCheckFailure(problem);
        return false;
    }
    pending.place();
    recordBackup(row, chosen, time);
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

bool backupAccount(AccountRecord &row, AccountWorkspace &ws, bool fromStandby)
{
    const QString chosen = ui().getSaveFileName(QString(), proposedBackupFile(row),
                                                QStringLiteral("bck Files(*.bck)|*.bck"), QString());
    if (chosen.isEmpty())
        return false;
    if (QFileInfo::exists(chosen) && !ask(QStringLiteral("该帐套数据备份文件已存在，需要覆盖吗?")))
        return false;
    if (row.type == account::AccessType)
        return backupAccessAccount(row, ws, chosen);
    return backupServerAccount(row, ws, chosen, fromStandby);
}

TableCopyOptions backupCopyOptions()
{
    TableCopyOptions options;
    options.counterPrefix = QStringLiteral("备份记录");
    options.counterSuffix = QStringLiteral("条");
    options.rowFailureEndsWithCr = true;
    options.showTableFailures = false;
    options.otherKindsUnchanged = true;
    options.lineBreakBeforeValues = true;
    return options;
}

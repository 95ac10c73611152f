#include "accounts/AccountImport.h"

#include "core/TableCopy.h"
#include "core/Program.h"
#include "core/TableLists.h"
#include "operators/Login.h"
#include "core/AccountTable.h"
#include "platform/ConnectionString.h"
#include "platform/SqliteAttached.h"
#include "platform/SqliteMaintenance.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QSet>
#include <optional>

namespace {

const QChar CR('\r');

const QString ImportWarning = QStringList{
    QStringLiteral("    帐套数据引入操作将会用所引入的帐套数据覆盖"),
    QStringLiteral("本帐套全部数据，该功能一般用于数据升级操作。"),
    QStringLiteral("    注意：请慎用本功能，一旦操作将删除所有业务"),
    QStringLiteral("数据且不能恢复；切记！切记！。"),
}.join(CR);

// The account's own file, also when it is written in another letter case or reached by
// another path (importing a file into itself would only empty it).
bool isOwnFile(const QString &chosen, const AccountRecord &row)
{
    if (chosen.trimmed().toUpper() == row.path.trimmed().toUpper())
        return true;
    const QString chosenFile = QFileInfo(chosen.trimmed()).canonicalFilePath();
    return !chosenFile.isEmpty() && chosenFile == QFileInfo(row.path.trimmed()).canonicalFilePath();
}

// What keeps the opened source from being an account: empty when it passes the
// engine's quick check and holds every table of the account table list.
QString sourceProblem(db::Connection &source)
{
    const QString check = db::sqlite::quickCheck(source);
    if (check != QLatin1String("ok"))
        return QStringLiteral("引入帐套数据库已损坏!") + CR + check.section('\n', 0, 9).replace('\n', CR);
    QSet<QString> present;
    for (const QString &table : source.tableNames())
        present.insert(table.toLower());
    QStringList missing;
    for (const QString &table : tables::accountTables()) {
        if (!present.contains(table.trimmed().toLower()))
            missing << table.trimmed();
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("所选文件不是帐套数据库，缺少以下数据表!") + CR + missing.join(QStringLiteral(", "));
}

}  // namespace

bool importAccount(const AccountRecord &row, AccountWorkspace &ws)
{
    if (row.status != account::StatusReady) {
        showMessage(QStringLiteral("请先测试帐套再进行数据引入操作!"));
        return false;
    }
    // Account files and the backups 备份 writes, both shown at first.
    const QString chosen = ui().getOpenFileName(
        QString(), QString(),
        QStringLiteral("mdb/bck Files(*.mdb;*.bck)|*.mdb;*.bck|mdb Files(*.mdb)|*.mdb|bck Files(*.bck)|*.bck"));
    if (chosen.isEmpty())
        return false;
    if (isOwnFile(chosen, row)) {
        showMessage(QStringLiteral("不能引入帐套自己!"));
        return false;
    }
    if (!ask(QStringLiteral("确信引入数据吗?") + CR + ImportWarning))
        return false;
    if (!QFileInfo::exists(chosen))
        return false;
    if (!operators::confirmOperatorPassword())
        return false;

    const QString password = Program::instance().accessPassword();
    ws.account.close();
    try {
        // the chosen file (another account, a backup) is only read
        ws.account.open(connstr::accessReadOnly(chosen, password));
    } catch (const Error &e) {
        ws.account.close();
        showMessage(QStringLiteral("引入帐套数据库联接失败!") + CR + e.text());
        return false;
    }
    // Nothing is emptied for a file that is not an account, or is damaged.
    QString problem;
    try {
        problem = sourceProblem(ws.account);
    } catch (const Error &e) {
        problem = QStringLiteral("引入帐套数据库已损坏!") + CR + e.text();
    }
    if (!problem.isEmpty()) {
        ws.account.close();
        showMessage(problem);
        return false;
    }

    ws.second.close();
    if (row.type == account::SqlServerType) {
        // a failure here ends the command with the general error report
        ws.second.open(accountConnectionString(row));
    } else {
        try {
            ws.second.open(connstr::accessPersisted(row.path.trimmed(), password));
        } catch (const Error &e) {
            ws.second.close();
            showMessage(QStringLiteral("帐套数据库联接失败!") + CR + e.text());
            return false;
        }
    }

    auto progress = ui().openWaitWindow(WaitKind::Progress);
    progress->setValue(0, 0);
    progress->setText(0, QStringLiteral("正在引入帐套数据，请稍候..."));
    progress->setText(1, QString());
    progress->showSecondLevel();
    progress->repaint();

    // Into a file account the engine moves the rows itself where their values need no
    // converting: the source is attached read-only to the account's connection, outside
    // the transaction (SQLite attaches only there), and detached after it, also after a
    // failure. The copy then names the account's tables as "main.", so that a table the
    // account lacks fails instead of being found in the source. When the source cannot
    // be attached, every row goes the slower way.
    std::optional<db::sqlite::AttachedFile> attached;
    if (ws.second.engine() == db::Engine::Sqlite) {
        try {
            attached.emplace(ws.second, chosen, password, QStringLiteral("console_import_source"));
        } catch (const Error &) {
        }
    }
    // One transaction for the whole import: a lost connection, a source that cannot be
    // read or the program's end leave the account as it was.
    try {
        std::optional<db::Transaction> transaction;
        try {
            transaction.emplace(ws.second);
        } catch (const Error &) {
            // The transaction could not begin with the source attached: go without it.
            if (!attached)
                throw;
            attached.reset();
            transaction.emplace(ws.second);
        }
        TableCopy copy(ws.account, ws.second, importCopyOptions());
        if (attached)
            copy.setAttachedSource(attached->schema());
        copy.run(tables::accountTables(), *progress);
        transaction->commit();
    } catch (const Error &e) {
        progress.reset();
        showMessage(QStringLiteral("帐套数据引入失败，帐套数据没有改变!") + CR + e.text());
        return false;
    }

    showMessage(QStringLiteral("引入完成!"));
    return true;
}

TableCopyOptions importCopyOptions()
{
    return {.counterPrefix = QStringLiteral("引入数据记录"), .counterSuffix = QStringLiteral("条")};
}

/*
 * Counts the rows of every table in the account table list, and checks a backup file. The file
 * must exist, open with the Access password and pass the engine's integrity check; only then are
 * its rows counted.
 */
#include "accounts/BackupFileCheck.h"

#include "core/AccountTable.h"
#include "core/Program.h"
#include "core/TableLists.h"
#include "platform/ConnectionString.h"
#include "platform/Error.h"

#include <QFileInfo>

TableRowCounts countAccountTableRows(db::Connection &connection)
{
    TableRowCounts counts;
    for (const QString &table : tables::accountTables()) {
        auto cursor = connection.query(QStringLiteral("select count(*) from ") + table);
        // A count query that yields no row records 0 for that table.
        counts.append({table, cursor->next() ? cursor->value(0).toLongLong() : 0});
    }
    return counts;
}

BackupFileCheck checkBackupFile(const QString &file)
{
    BackupFileCheck check;
    // A missing path or a folder is refused before any connection is tried.
    if (!QFileInfo(file).isFile()) {
        check.problem = QStringLiteral("文件不存在: ") + file;
        return check;
    }
    try {
        db::Connection connection(connstr::accessClosed(file, Program::instance().accessPassword()));
        connection.open();
        const QString result = db::sqlite::integrityCheck(connection);
        if (result != QLatin1String("ok")) {
            // the engine lists up to a hundred problems; a few say enough
            check.problem = result.split('\n').mid(0, 10).join('\r');
            return check;
        }
        check.rows = countAccountTableRows(connection);
    } catch (const Error &e) {
        check.problem = e.text();
        // rows is always empty when problem is set.
        check.rows.clear();
    }
    return check;
}

TableRowCounts countAccountRows(const AccountRecord &row)
{
    db::Connection connection(accountConnectionString(row));
    connection.open();
    return countAccountTableRows(connection);
}

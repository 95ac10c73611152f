#pragma once

#include "core/Settings.h"
#include "platform/Db.h"

#include <QList>
#include <QPair>
#include <QString>

// Row counts of the tables of the account table list, in list order.
using TableRowCounts = QList<QPair<QString, qint64>>;

// Counts the rows of every table of the account table list on an open connection.
// Throws Error with the driver's text when a table cannot be read.
TableRowCounts countAccountTableRows(db::Connection &connection);

// A backup file opened with the Access database password and checked: problem is empty
// when it opened and passed the engine's integrity check (then rows holds the counts),
// otherwise the engine's words.
struct BackupFileCheck {
    QString problem;
    TableRowCounts rows;
};
BackupFileCheck checkBackupFile(const QString &file);

// The rows of the account in row, opened as its test opens it. Throws Error.
TableRowCounts countAccountRows(const AccountRecord &row);

#pragma once

#include "platform/Db.h"

#include <QString>
#include <QStringList>

namespace operators {

// The console database (console.mdb beside the program) on the console connection.
namespace ConsoleDatabase {

// Closes the console connection and opens it on the console database with the Access
// database password setting, then widens sysuser.user_password when it is too narrow
// for a password verifier. False when the file is missing (nothing is shown) or cannot
// be opened ("控制台数据库联接失败!" and the driver's text are shown; the connection is
// left closed).
bool open();

// Rebuilds sysuser with a user_password wide enough for a verifier when the column is
// declared narrower, keeping every row; does nothing when it is wide enough. A failure
// leaves the table as it was and is ignored: plain passwords still log in.
void widenPasswordColumn(db::Connection &connection);

// The table definition createSql with user_password's declared width raised to width;
// empty when the column has no declared width or is already that wide.
QString widenedTableDefinition(const QString &createSql, int width);

// The operators for the login list, "[" + code + "]" + full name, ordered by code.
QStringList operatorList(db::Connection &connection);

}  // namespace ConsoleDatabase
}  // namespace operators

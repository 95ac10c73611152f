#include "operators/ConsoleDatabase.h"

#include "core/Program.h"
#include "operators/PasswordVerifier.h"
#include "platform/ConnectionString.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace operators::ConsoleDatabase {

bool open()
{
    Program &program = Program::instance();
    const QString path = program.consoleDatabasePath();
    if (!QFileInfo::exists(path))
        return false;

    db::Connection &console = program.consoleConnection();
    console.close();
    console.setConnectionString(connstr::accessClosed(path, program.accessPassword()));
    try {
        console.open();
    } catch (const Error &e) {
        console.close();
        showMessage(QStringLiteral("控制台数据库联接失败!\r") + e.text());
        return false;
    }
    widenPasswordColumn(console);
    return true;
}

QString widenedTableDefinition(const QString &createSql, int width)
{
    // The column name, bare or quoted, then its type with a declared width: "varchar(10)".
    static const QRegularExpression column(
        QStringLiteral(R"(([\[`"]?user_password[\]`"]?\s+[A-Za-z][A-Za-z ]*?\s*\(\s*)(\d+)(\s*\)))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = column.match(createSql);
    if (!match.hasMatch() || match.captured(2).toInt() >= width)
        return {};
    QString widened = createSql;
    widened.replace(match.capturedStart(2), match.capturedLength(2), QString::number(width));
    return widened;
}

void widenPasswordColumn(db::Connection &connection)
{
    try {
        // The console database is a SQLite file under the Jet provider; SQLite cannot
        // change a column's type, so the table is built again under the wider definition.
        if (connection.engine() != db::Engine::Sqlite)
            return;
        auto table = connection.query(QStringLiteral(
            "select name, sql from sqlite_master where type = 'table' and lower(name) = 'sysuser'"));
        if (!table->next())
            return;
        const QString name = table->value(0).toString();
        const QString widened = widenedTableDefinition(table->value(1).toString(), PasswordVerifier::ColumnWidth);
        table.reset();
        if (widened.isEmpty())
            return;

        QStringList indexes;  // the table's own indexes; those of its constraints come back with it
        auto found = connection.query(
            QStringLiteral("select sql from sqlite_master where type = 'index' and tbl_name = :name and sql is not null"),
            [&] { db::Params p; p.set(QStringLiteral("name"), name); return p; }());
        while (found->next())
            indexes << found->value(0).toString();
        found.reset();

        db::Transaction transaction(connection);
        connection.execute(QStringLiteral("alter table \"%1\" rename to sysuser_narrow").arg(name));
        connection.execute(widened);
        connection.execute(QStringLiteral("insert into \"%1\" select * from sysuser_narrow").arg(name));
        connection.execute(QStringLiteral("drop table sysuser_narrow"));
        for (const QString &index : indexes)
            connection.execute(index);
        transaction.commit();
    } catch (const Error &) {
        // Ignored: the login still works; writing a verifier fails later with its own message.
    }
}

QStringList operatorList(db::Connection &connection)
{
    QStringList entries;
    auto rows = connection.query(
        QStringLiteral("select user_name, user_fullname from sysuser order by user_name"));
    while (rows->next())
        entries << u'[' + rows->value(0).toString() + u']' + rows->value(1).toString();
    return entries;
}

}  // namespace operators::ConsoleDatabase

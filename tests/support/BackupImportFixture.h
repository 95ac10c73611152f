#pragma once

// Shared by the backup, import and upgrade tests: a program installed in a temporary
// folder, account databases made from the business schema, and a way to compare table
// contents across engines. Part of the account fixtures (AccountFixtures.h).

#include "accounts/AccountWorkspace.h"
#include "support/AccountFixtures.h"
#include "core/Program.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "core/Settings.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/IniFile.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace fixtures {

inline QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A value as the copy delivers it: texts trimmed, numbers compared as numbers, and a
// NULL in the form the copy gives it (empty text, zero, the null date).
inline QString comparable(const db::Field &field, const QVariant &value)
{
    if (db::isTextKind(field.kind))
        return value.toString().trimmed();
    if (db::isNumericKind(field.kind)) {
        const double number = !value.isValid() ? 0.0
            : value.userType() == qMetaTypeId<db::Currency>() ? value.value<db::Currency>().toDouble()
            : value.toDouble();
        return QString::number(number, 'g', 15);
    }
    if (field.kind == db::FieldKind::DateTime)
        return (value.isValid() ? value.toDateTime() : db::nullDate()).toString(Qt::ISODate);
    return value.toString();
}

// Every row of a table, each as "column=value|...", sorted.
inline QStringList content(db::Connection &connection, const QString &table)
{
    QStringList rows;
    auto cursor = connection.query("select * from " + table);
    const std::vector<db::Field> fields = cursor->fields();
    while (cursor->next()) {
        QStringList values;
        for (size_t i = 0; i < fields.size(); ++i)
            values << fields[i].name.toLower() + "=" + comparable(fields[i], cursor->value(int(i)));
        rows << values.join('|');
    }
    rows.sort();
    return rows;
}

// A program installed in a temporary folder: <root>/console with the settings file
// (when asked) and <root>/backup.
class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program::instance().reset();
        ASSERT_TRUE(QDir().mkpath(root.file("console")));
        ASSERT_TRUE(QDir().mkpath(root.file("backup")));
        ASSERT_TRUE(QDir().mkpath(root.file("database")));
        Program::instance().setProgramFolder(root.file("console"));
        password = Program::instance().accessPassword();
    }
    void TearDown() override { Program::instance().reset(); }

    void writeSetting(const QString &section, const QString &key, const QString &value)
    {
        IniFile(Program::instance().settingsPath()).writeString(section, key, value);
    }
    QString setting(const QString &section, const QString &key)
    {
        return IniFile(Program::instance().settingsPath()).readString(section, key, "(missing)");
    }

    AccountRecord accessAccount(const QString &name, const QString &path)
    {
        AccountRecord row;
        row.name = name;
        row.path = path;
        row.type = account::AccessType;
        row.status = account::StatusReady;
        row.init = account::Initialised;
        return row;
    }
    AccountRecord serverAccount(const QString &name, const PgServer &pg, const QString &database)
    {
        AccountRecord row;
        row.name = name;
        row.path = pg.dataSource();
        row.type = account::SqlServerType;
        row.status = account::StatusReady;
        row.init = account::Initialised;
        row.username = pg.user;
        row.password = pg.password;
        row.database = database;
        row.server = pg.dataSource();
        return row;
    }
    static QString serverConnection(const AccountRecord &row)
    {
        return connstr::sqlServer(row.username, row.password, row.database, row.server);
    }

    TempDir root;
    QString password;
    ScriptedUi scripted;
    AccountWorkspace ws;
};

}  // namespace fixtures

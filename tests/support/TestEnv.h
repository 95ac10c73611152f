#pragma once

#include <QString>
#include <QTemporaryDir>

// The private PostgreSQL server started by the test command. Its coordinates come from
// CONSOLE_TEST_PG_HOST, _PORT, _USER and _PASSWORD. When they are missing a test that
// needs the server fails under CI (CI=true) and is skipped on a developer's machine.
struct PgServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    // "host,port" as the SQL Server connection string's Data Source carries it.
    QString dataSource() const { return host + "," + QString::number(port); }
};

// Returns the server, or nullptr after failing/skipping the current test. Use as
//   auto pg = requirePg(); if (!pg) return;
const PgServer *requirePg();

// Creates a fresh database on the private server with a unique name; dropped at exit.
QString createPgDatabase(const QString &prefix = "t");

// The system's text for an errno value as Qt's file classes give it, in the language
// the tests run in (Chinese, as for the users).
QString systemErrorText(int code);

// A temporary folder that is removed when the test ends.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

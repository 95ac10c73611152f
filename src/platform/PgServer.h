#pragma once

// Server-level steps on a PostgreSQL server, the work that SQL Server's system
// procedures did for a new account database: databases, backup devices, logins and
// database owners. Every name and value reaches the server through libpq's quoting or
// as a parameter, never pasted into a statement.

#include "platform/Db.h"

#include <QString>
#include <optional>

namespace db {

class PgServer {
public:
    // connection: open on the server as an administrator, on the maintenance database
    // for every step but changeDatabaseOwner. Throws Error when it is not a PostgreSQL
    // connection.
    explicit PgServer(Connection &connection);

    // Longest database and login name the server keeps (longer ones it would cut).
    static constexpr int MaxNameBytes = 63;
    // True when the server keeps the name as it is.
    static bool fitsName(const QString &name);

    // The server's own databases (and SQL Server's "master", which connections map to
    // the maintenance database), in any letter case: never an account's database.
    static bool isSystemDatabase(const QString &name);

    // Drops the database when it exists. Other sessions are never ended: while the
    // database is in use the drop fails.
    void dropDatabase(const QString &name);

    // The files a SQL Server database is created with. PostgreSQL keeps each database
    // in its own data folder, so the files are not made; the names and sizes are written
    // into the database's comment, where an administrator still finds them.
    struct DatabaseFiles {
        QString dataFile;
        int dataSizeMb = 0;
        QString logFile;
        int logSizeMb = 0;
    };
    // Creates the database in UTF-8.
    void createDatabase(const QString &name, const DatabaseFiles &files);
    // The comment createDatabase wrote; empty when the database has none.
    QString databaseComment(const QString &name);

    // A backup device is a logical name for a backup file on the server. The devices are
    // listed in the maintenance database's table console_backup_devices (made when the
    // first device is added).
    void dropBackupDevice(const QString &name);  // throws when there is no device list
    void addBackupDevice(const QString &name, const QString &path);  // replaces one of that name
    std::optional<QString> backupDevicePath(const QString &name);

    // A role that may log in with the password. An existing role is kept as it is when
    // the password logs in with it (so a new account can be made again with the same
    // names); otherwise, and for a superuser, Error says why. Its password is never
    // changed here: other accounts may use the login.
    void createLogin(const QString &name, const QString &password);

    // On a connection to the database itself: the login becomes the owner of the
    // database and gets every right on its schema public.
    void changeDatabaseOwner(const QString &login);

private:
    void checkExistingLogin(const QString &name, const QString &password);

    Connection &m_connection;
};

}  // namespace db

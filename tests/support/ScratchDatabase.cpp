/*
 * Opens a database that an engine-specific script has prepared: on SQLite a fresh keyed file for
 * every call, on PostgreSQL one database per name, created and scripted on first use and reused
 * afterwards.
 */
#include "support/ScratchDatabase.h"

#include "platform/ConnectionString.h"

#include <QHash>

bool openScratchDatabase(db::Connection &connection, db::Engine engine, const TempDir &dir, const QString &name,
                         const QString &postgresScript, const QString &sqliteScript)
{
    if (engine == db::Engine::Sqlite) {
        const QString path = dir.file(name + ".mdb");
        db::sqlite::createFile(path, "k");
        connection.open(connstr::accessClosed(path, "k"));
        connection.executeBatch(sqliteScript);
        return true;
    }
    const PgServer *pg = requirePg();
    if (!pg)
        return false;
    // Later calls with the same name skip the script, so changes one test makes on PostgreSQL are
    // visible to later tests.
    static QHash<QString, QString> made;  // name -> database, filled by the first test
    auto database = made.find(name);
    if (database == made.end()) {
        const QString created = createPgDatabase(name);
        db::Connection c(connstr::sqlServer(pg->user, pg->password, created, pg->dataSource()));
        c.open();
        c.executeBatch(postgresScript);
        database = made.insert(name, created);
    }
    connection.open(connstr::sqlServer(pg->user, pg->password, *database, pg->dataSource()));
    return true;
}

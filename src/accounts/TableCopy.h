#pragma once

#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QElapsedTimer>
#include <QStringList>

// The three users of the table copy differ in a few points (counter text, what a
// column of another kind receives, which failures are reported, the table list).
enum class CopyMember {
    Backup,  // SQL Server account -> backup file
    Import,  // another account's file -> the selected account
    Wizard,  // Access template -> new SQL Server account (table list = worksheet names)
};

// The copy cannot go on: the source cannot be read (a lost connection, a damaged file,
// a missing table of the backup or the import) or the destination is lost. The table
// in hand is rolled back; carries the engine's text.
class CopyAborted : public Error {
public:
    using Error::Error;
};

// Copies whole tables from one open connection to another: each destination table is
// emptied, then every source row is inserted, columns matched by exact name in the
// destination's order and values converted by the destination column's kind. A failed
// row or table is reported (as the member says) and skipped; the rest goes on.
//
// Progress goes to a wait window: level 0 counts tables, level 1 counts the rows of the
// current table and carries the running counter text.
//
// When the destination is in a transaction when the copy starts (the import holds one
// for the whole command), each table is a savepoint of it, and a failed table is rolled
// back to it; otherwise each table is a transaction of its own. A row that cannot be
// read from the source, or a source table that cannot be read (except a table the
// wizard's template lacks), throws CopyAborted.
//
// For speed each table's insert is prepared once. On PostgreSQL rows go in a batch at a
// time by COPY, each batch under a savepoint; a batch that fails is rolled back to its savepoint and its rows are
// inserted one by one, each under a savepoint of its own, so exactly the failing rows
// are reported and skipped (SQLite keeps its transaction after a failed statement, so
// there rows go in one by one without savepoints). The emptying of a table is kept when
// only rows fail.
class TableCopy {
public:
    TableCopy(db::Connection &source, db::Connection &destination, CopyMember member);

    void run(const QStringList &tables, WaitWindow &progress);

    // Rows copied over all tables so far (a failed row is not counted).
    int rowCounter() const { return m_counter; }

    // Asks a running copy to end after the rows in hand (they are kept); checked
    // whenever the copy lets window messages through.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    // Rows gathered before they are inserted (on PostgreSQL: rows per COPY); 0 chooses
    // by engine and column count.
    void setBatchRows(int rows) { m_batchRows = rows; }

    // The table the wizard fills for a worksheet name: empty for a view's worksheet
    // (name ending in "view$"), otherwise the name without its last character.
    static QString wizardTableName(const QString &worksheet);

private:
    void copyTable(const QString &table, WaitWindow &progress);
    bool sourceAlive();
    void reportRowFailure(const QString &errorText);
    void reportTableFailure(const QString &errorText);
    QString counterText() const;
    // One more row copied: row gauge and counter, a repaint on every tenth row.
    void rowCopied(WaitWindow &progress, int &tableRows);
    void showProgress(WaitWindow &progress, int tableRows);
    // Lets window messages through when enough time has passed since the last time.
    void keepResponsive(WaitWindow &progress, int tableRows);

    db::Connection &m_source;
    db::Connection &m_destination;
    CopyMember m_member;
    int m_counter = 0;
    int m_batchRows = 0;
    bool m_stopRequested = false;
    QElapsedTimer m_sinceEvents;
};

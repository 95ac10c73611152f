#pragma once

// The writing stage of the table copy: inserts the rows of one destination table and
// reports each row's outcome in row order.

#include "platform/Db.h"
#include "platform/Transaction.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace db {
class PgCopyIn;
}

namespace tablecopy {

// The savepoint machinery itself failed (the connection is gone): the table cannot go on.
struct TableBroken {
    QString text;
};

// On PostgreSQL a failed statement aborts the transaction, so the rows in hand go in
// with one COPY under a savepoint, streamed as they are added; when it fails it is
// undone and the rows are inserted one by one, each under a savepoint of its own, to
// find the ones refused. SQLite undoes a failed statement by itself and keeps the
// transaction, so there each row is one execution of the prepared insert, without
// savepoints, made as the row is added; only its outcome waits for flush().
class RowInserter {
public:
    struct Target {
        QString table;          // as the list names it
        QString sqlTable;       // as it goes into statements
        QStringList columns;    // destination names of the columns that get values
        bool defaultValues = false;  // columns matched, none gets a value: insert the defaults
        bool lineBreakBeforeValues = false;  // a CR between ")" and " values ("
    };

    // batchRows: rows in hand before they go in; 0 chooses by engine and column count.
    RowInserter(db::Connection &destination, Target target, int batchRows);
    ~RowInserter();

    // Takes one row's values: moved from when they wait for a COPY, otherwise only read.
    void add(QVariant *values);
    bool full() const { return m_rows >= m_rowsInHand; }

    // Drops the rows in hand and ends a COPY in progress, before the table is undone.
    void abandon();

    // Inserts the rows in hand; copied() runs for each row that went in and failed()
    // for each that did not, in row order. Throws TableBroken when the table cannot go on.
    void flush(const std::function<void()> &copied, const std::function<void(const QString &)> &failed);

private:
    void startCopy();
    bool finishCopy();
    void undo();
    void insertOne(const QVariant *values);
    // Inserts one row now; its failure's text, if any, waits for flush().
    void insertNow(const QVariant *values);
    void guarded(const std::function<void()> &work);
    QString insertText() const;
    db::Statement &insertStatement();

    db::Connection &m_destination;
    Target m_target;
    size_t m_width;
    bool m_bulk;
    int m_rowsInHand;
    int m_rows = 0;
    std::vector<QVariant> m_values;  // the rows in hand for a COPY, row after row
    std::vector<std::optional<QString>> m_outcomes;  // rows inserted at once: failure texts
    // The savepoint of a COPY in progress; declared before it, so that a COPY left open
    // ends before the savepoint is rolled back.
    std::optional<db::Savepoint> m_copySavepoint;
    std::unique_ptr<db::PgCopyIn> m_copy;  // open while rows of a batch are streamed
    std::unique_ptr<db::Statement> m_statement;
    QString m_prepareFailure;
};

}  // namespace tablecopy

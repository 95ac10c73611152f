#pragma once

// Rows held in memory with a current row: the data sets of the grids and commands.

#include "platform/Db.h"

#include <QObject>
#include <functional>
#include <vector>

namespace db {

// Rows held in memory with a current row, as the grids and the commands use them.
// DataSet fills it from a query; MemTable is a table that lives only in memory.
class RecordSet : public QObject {
    Q_OBJECT
public:
    explicit RecordSet(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    const std::vector<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;  // without regard to case; -1 when missing
    const Field &field(const QString &name) const;  // throws when missing

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    // Navigation; the position is the row number from 0, -1 when there is no row.
    void first();
    void last();
    void next();   // past the last row sets eof()
    void prior();  // before the first row sets bof()
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_row; }
    void setRecNo(int row);

    QVariant value(const QString &field) const;  // of the current row
    QVariant value(int row, int column) const;
    QString text(const QString &field) const;    // value as text; NULL gives ""
    void setValue(const QString &field, const QVariant &value);  // current row, in memory only
    void setValue(int row, int column, const QVariant &value);

    // Moves to the first row whose field begins with prefix; false (and the cursor
    // unchanged) when none does. Case-sensitive unless caseInsensitive.
    bool locate(const QString &field, const QString &prefix, bool caseInsensitive = false);

    // Reorders the rows (stable); the current row stays on the same record.
    void sortRows(const std::function<bool(const std::vector<QVariant> &, const std::vector<QVariant> &)> &less);

signals:
    void aboutToReset();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void reset();                        // fields or rows replaced
    void rowChanged(int row);            // values of one row changed
    void currentChanged(int row);        // the current row moved
    void rowInserted(int row);
    void rowRemoved(int row);

protected:
    void replaceContent(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows, bool open);
    void insertRowAt(int row, std::vector<QVariant> values);
    void removeRowAt(int row);
    void moveTo(int row);

private:
    bool m_open = false;
    std::vector<Field> m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
};

// A query's rows, read whole when opened.
class DataSet : public RecordSet {
    Q_OBJECT
public:
    explicit DataSet(Connection *connection = nullptr, QObject *parent = nullptr);

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    void setCommandText(const QString &sql) { m_commandText = sql; }
    const QString &commandText() const { return m_commandText; }
    Params &params() { return m_params; }

    // A read that fails throws the engine's error and leaves the data set closed.
    void open();
    void close();
    void requery();  // re-runs the query; the cursor goes to the first row

    // When set, every read keeps only the rows it accepts; an exception it throws ends
    // the read and reaches the caller of open()/requery().
    using RowFilter = std::function<bool(const std::vector<Field> &, const std::vector<QVariant> &)>;
    void setRowFilter(RowFilter filter) { m_filter = std::move(filter); }
    bool hasRowFilter() const { return bool(m_filter); }

private:
    void read();
    Connection *m_connection = nullptr;
    QString m_commandText;
    Params m_params;
    RowFilter m_filter;
};

// A table kept only in memory, with fields defined by the program. Text fields whose
// size is given in GBK bytes are cut to that width when stored.
class MemTable : public RecordSet {
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);

    void setFields(std::vector<Field> fields);  // opens the table empty
    void clear();
    void append(const std::vector<QVariant> &values);  // becomes the current row
    void removeCurrent();  // the cursor moves to the row that followed, or the new last
    void setValue(const QString &field, const QVariant &value);
};

}  // namespace db

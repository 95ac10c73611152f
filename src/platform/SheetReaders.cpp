// Excel sheets (through the workbook reader) and database tables as import sources.

#include "platform/TableReader.h"
#include "platform/XlsReader.h"

#include <QDir>
#include <algorithm>

namespace tablefile {

namespace {

// Serves one worksheet as records: row 0 of the sheet gives the field names, and each later row is
// one record, so record k is sheet row k.
class ExcelSheetReader : public TableReader {
public:
    ExcelSheetReader(const QString &path, const QString &sheet)
        : m_book(path)
    {
        // A negative index means the workbook has no sheet of that name; the error names the path
        // with the platform's separators.
        m_sheet = m_book.sheetIndex(sheet);
        if (m_sheet < 0)
            throw Error(QStringLiteral("Excel文件“%1”中没有工作表“%2”").arg(QDir::toNativeSeparators(path), sheet));
        // The first row names the columns; a column without a name is called F1, F2, ...
        const std::vector<db::FieldKind> kinds = kindsOf(m_book.cells(m_sheet), m_book.columnCount(m_sheet));
        // kinds holds one entry per column, so kinds[i] is in range for every column named here.
        for (int i = 0; i < m_book.columnCount(m_sheet); ++i) {
            QString name = m_book.cell(m_sheet, 0, i).toString().trimmed();
            if (name.isEmpty())
                name = QStringLiteral("F%1").arg(i + 1);
            m_fields.push_back(db::Field{name, kinds[size_t(i)], 0});
        }
    }

    const std::vector<db::Field> &fields() const override { return m_fields; }
    // The header row is not a record; qMax keeps a sheet with no rows at all at 0 rather than -1.
    int recordCount() const override { return qMax(0, m_book.rowCount(m_sheet) - 1); }
    void restart() override { m_row = 0; }
    // m_row doubles as the sheet row of the current record. With 3 sheet rows (2 records) calls go
    // 0→1 true, 1→2 true, then false with m_row set to 3, and every later call stays false until
    // restart().
    bool next() override
    {
        if (m_row >= recordCount()) {
            m_row = recordCount() + 1;
            return false;
        }
        ++m_row;
        return true;
    }
    QVariant value(int column) const override
    {
        // Before the first next() there is no current record; row 0 would be the header.
        if (m_row < 1)
            return {};
        return m_book.cell(m_sheet, m_row, column);
    }

private:
    // A column is numeric, dated or text by its first value below the header.
    static std::vector<db::FieldKind> kindsOf(const std::vector<XlsReader::Cell> &cells, int columns)
    {
        // A column with no cell below the header stays wide text.
        std::vector<db::FieldKind> kinds(size_t(columns), db::FieldKind::WideText);
        std::vector<bool> found(size_t(columns), false);
        for (const XlsReader::Cell &c : cells) {
            // Cells are taken in the vector's order, so the first cell of a column met there
            // decides its kind and later ones are ignored; header cells are skipped.
            if (c.row < 1 || found[size_t(c.column)])
                continue;
            found[size_t(c.column)] = true;
            // Types other than these four, strings and booleans among them, leave the column as
            // wide text.
            switch (c.value.typeId()) {
            case QMetaType::Double: kinds[size_t(c.column)] = db::FieldKind::Float; break;
            case QMetaType::QDate: kinds[size_t(c.column)] = db::FieldKind::Date; break;
            case QMetaType::QDateTime: kinds[size_t(c.column)] = db::FieldKind::DateTime; break;
            case QMetaType::QTime: kinds[size_t(c.column)] = db::FieldKind::Time; break;
            default: break;
            }
        }
        return kinds;
    }

    XlsReader m_book;
    int m_sheet = 0;
    std::vector<db::Field> m_fields;
    // 0 before the first record; otherwise the sheet row being read.
    int m_row = 0;
};

// The rows are read by one statement that runs to its end when the first is asked for:
// no statement stays open on the file while the wizard shows a page, so that another
// program (or this one, on the console database) can write it meanwhile.
class DatabaseTableReader : public TableReader {
public:
    // Runs two statements at once, the row count and a "limit 0" query for the fields, and frees
    // each cursor before going on; the rows themselves wait for the first next().
    DatabaseTableReader(db::Connection &connection, const QString &table)
        : m_connection(connection)
    {
        m_sql = QStringLiteral("select * from ") + connection.quoteIdentifier(table);
        auto count = connection.query(QStringLiteral("select count(*) from ") + connection.quoteIdentifier(table));
        // An empty count result gives 0 records.
        m_count = count->next() ? count->value(0).toInt() : 0;
        count.reset();
        m_fields = connection.query(m_sql + QStringLiteral(" limit 0"))->fields();
    }

    const std::vector<db::Field> &fields() const override { return m_fields; }
    // The count taken at construction; the rows loaded later may number otherwise if the table was
    // written in between.
    int recordCount() const override { return m_count; }
    // Drops the cached rows so the next next() reads the table again as it then stands.
    void restart() override
    {
        m_rows.clear();
        m_loaded = false;
        m_row = -1;
    }
    // The first call loads every row; m_row then walks -1, 0, 1, ... and stops at m_rows.size(),
    // where it stays, so with 2 rows the calls give true, true, false, false.
    bool next() override
    {
        if (!m_loaded) {
            load();
            m_loaded = true;
        }
        if (m_row < int(m_rows.size()))
            ++m_row;
        return m_row < int(m_rows.size());
    }
    QVariant value(int column) const override
    {
        // Before the first next(), after the last row, or for a column outside the fields, the
        // value is null.
        if (m_row < 0 || m_row >= int(m_rows.size()) || column < 0 || column >= int(m_fields.size()))
            return {};
        return m_rows[size_t(m_row)][size_t(column)];
    }

private:
    void load()
    {
        m_rows.clear();
        std::unique_ptr<db::Cursor> cursor = m_connection.query(m_sql);
        // Each row keeps m_fields.size() values: columns the statement no longer returns stay
        // null, and extra ones are dropped.
        const size_t width = std::min(m_fields.size(), cursor->fields().size());
        while (cursor->next()) {
            std::vector<QVariant> row(m_fields.size());
            for (size_t column = 0; column < width; ++column)
                row[column] = cursor->value(int(column));
            m_rows.push_back(std::move(row));
        }
    }

    // Held by reference: the connection must outlive the reader.
    db::Connection &m_connection;
    QString m_sql;
    std::vector<db::Field> m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_count = 0;
    int m_row = -1;
    bool m_loaded = false;
};

}  // namespace

QStringList excelSheetNames(const QString &path)
{
    // The workbook reader lives only for this call.
    return XlsReader(path).sheetNames();
}

std::unique_ptr<TableReader> openExcelSheet(const QString &path, const QString &sheet)
{
    return std::make_unique<ExcelSheetReader>(path, sheet);
}

std::unique_ptr<TableReader> openDatabaseTable(db::Connection &connection, const QString &table)
{
    return std::make_unique<DatabaseTableReader>(connection, table);
}

}  // namespace tablefile

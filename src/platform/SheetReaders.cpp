// Excel sheets (through the workbook reader) and database tables as import sources.

#include "platform/TableReader.h"
#include "platform/XlsReader.h"

#include <QDir>
#include <algorithm>

namespace tablefile {

namespace {

class ExcelSheetReader : public TableReader {
public:
    ExcelSheetReader(const QString &path, const QString &sheet)
        : m_book(path)
    {
        m_sheet = m_book.sheetIndex(sheet);
        if (m_sheet < 0)
            throw Error(QStringLiteral("Excel文件“%1”中没有工作表“%2”").arg(QDir::toNativeSeparators(path), sheet));
        const QList<QVariantList> &rows = m_book.rows(m_sheet);
        // The first row names the columns; a column without a name is called F1, F2, ...
        const QVariantList header = rows.isEmpty() ? QVariantList() : rows.first();
        for (qsizetype i = 0; i < header.size(); ++i) {
            QString name = header[i].toString().trimmed();
            if (name.isEmpty())
                name = QStringLiteral("F%1").arg(i + 1);
            m_fields.push_back(db::Field{name, kindOf(rows, i), 0});
        }
    }

    const std::vector<db::Field> &fields() const override { return m_fields; }
    int recordCount() const override { return int(qMax<qsizetype>(0, m_book.rows(m_sheet).size() - 1)); }
    void restart() override { m_row = 0; }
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
        const QList<QVariantList> &rows = m_book.rows(m_sheet);
        if (m_row < 1 || m_row >= rows.size() || column < 0 || column >= rows[m_row].size())
            return {};
        return rows[m_row][column];
    }

private:
    // A column is numeric, dated or text by its first value below the header.
    static db::FieldKind kindOf(const QList<QVariantList> &rows, qsizetype column)
    {
        for (qsizetype r = 1; r < rows.size(); ++r) {
            if (column >= rows[r].size() || !rows[r][column].isValid())
                continue;
            switch (rows[r][column].typeId()) {
            case QMetaType::Double: return db::FieldKind::Float;
            case QMetaType::QDate: return db::FieldKind::Date;
            case QMetaType::QDateTime: return db::FieldKind::DateTime;
            case QMetaType::QTime: return db::FieldKind::Time;
            default: return db::FieldKind::WideText;
            }
        }
        return db::FieldKind::WideText;
    }

    XlsReader m_book;
    int m_sheet = 0;
    std::vector<db::Field> m_fields;
    int m_row = 0;
};

// The rows are read by one statement that runs to its end when the first is asked for:
// no statement stays open on the file while the wizard shows a page, so that another
// program (or this one, on the console database) can write it meanwhile.
class DatabaseTableReader : public TableReader {
public:
    DatabaseTableReader(db::Connection &connection, const QString &table)
        : m_connection(connection)
    {
        m_sql = QStringLiteral("select * from ") + connection.quoteIdentifier(table);
        auto count = connection.query(QStringLiteral("select count(*) from ") + connection.quoteIdentifier(table));
        m_count = count->next() ? count->value(0).toInt() : 0;
        count.reset();
        m_fields = connection.query(m_sql + QStringLiteral(" limit 0"))->fields();
    }

    const std::vector<db::Field> &fields() const override { return m_fields; }
    int recordCount() const override { return m_count; }
    void restart() override
    {
        m_rows.clear();
        m_loaded = false;
        m_row = -1;
    }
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
        if (m_row < 0 || m_row >= int(m_rows.size()) || column < 0 || column >= int(m_fields.size()))
            return {};
        return m_rows[size_t(m_row)][size_t(column)];
    }

private:
    void load()
    {
        m_rows.clear();
        std::unique_ptr<db::Cursor> cursor = m_connection.query(m_sql);
        const size_t width = std::min(m_fields.size(), cursor->fields().size());
        while (cursor->next()) {
            std::vector<QVariant> row(m_fields.size());
            for (size_t column = 0; column < width; ++column)
                row[column] = cursor->value(int(column));
            m_rows.push_back(std::move(row));
        }
    }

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

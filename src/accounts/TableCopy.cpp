#include "accounts/TableCopy.h"

#include "platform/PgEngine.h"
#include "platform/Values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

// How a source value is read for a destination column, by the destination's kind.
enum class ReadAs { Text, Int32, Double, Currency, DateTime, Blob, Unchanged };

std::optional<ReadAs> readAsFor(db::FieldKind kind)
{
    switch (kind) {
    case db::FieldKind::FixedText:
    case db::FieldKind::WideText:
    case db::FieldKind::Memo:
        return ReadAs::Text;
    case db::FieldKind::SmallInt:
    case db::FieldKind::Integer:
        return ReadAs::Int32;
    case db::FieldKind::Float:
    case db::FieldKind::Bcd:
        return ReadAs::Double;
    case db::FieldKind::Currency:
        return ReadAs::Currency;
    case db::FieldKind::DateTime:
        return ReadAs::DateTime;
    case db::FieldKind::Blob:
        return ReadAs::Blob;
    default:
        return std::nullopt;  // the member decides
    }
}

bool isNull(const QVariant &value)
{
    return !value.isValid();
}

// Leading and trailing blanks and control characters go (everything up to U+0020).
QString trimmedText(const QString &text)
{
    const QChar *chars = text.constData();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && chars[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && chars[end - 1].unicode() <= 0x20)
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString textOf(const QVariant &value)
{
    if (isNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return db::shortDateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return db::dateText(value.toDate());
    case QMetaType::QTime:
        return db::timeSecondsText(value.toTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        if (value.typeId() == qMetaTypeId<db::Currency>())
            return value.value<db::Currency>().toShortString();
        return value.toString();
    }
}

[[noreturn]] void notAnInteger(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void notANumber(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

int int32Of(const QVariant &value)
{
    if (isNull(value))
        return 0;
    const int type = value.typeId();
    if (type == QMetaType::Int)
        return value.toInt();
    if (type == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            notAnInteger(value.toString());
        return int(number);
    }
    if (type == QMetaType::Double || type == QMetaType::Float || type == qMetaTypeId<db::Currency>()) {
        const double number = type == qMetaTypeId<db::Currency>() ? value.value<db::Currency>().toDouble()
                                                                   : value.toDouble();
        const double rounded = std::nearbyint(number);  // to the even neighbour on a half
        if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
            notAnInteger(textOf(value));
        return int(rounded);
    }
    const QString text = trimmedText(textOf(value));
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok)
        notAnInteger(text);
    return number;
}

double doubleOf(const QVariant &value)
{
    if (isNull(value))
        return 0.0;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QDateTime:
        return db::dayNumber(value.toDateTime());
    case QMetaType::QDate:
        return db::dayNumber(value.toDate());
    case QMetaType::QTime:
        return db::dayFraction(value.toTime());
    default:
        break;
    }
    if (type == qMetaTypeId<db::Currency>())
        return value.value<db::Currency>().toDouble();
    const QString text = trimmedText(textOf(value));
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        notANumber(text);
    return number;
}

db::Currency currencyOf(const QVariant &value)
{
    if (isNull(value))
        return {};
    const int type = value.typeId();
    if (type == qMetaTypeId<db::Currency>())
        return value.value<db::Currency>();
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return db::Currency::fromScaled(value.toLongLong() * 10000);
    case QMetaType::Bool:
        return db::Currency::fromScaled(value.toBool() ? 10000 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return db::Currency::fromDouble(doubleOf(value));
    default:
        break;
    }
    const QString text = trimmedText(textOf(value));
    const std::optional<db::Currency> number = db::Currency::fromString(text);
    if (!number)
        notANumber(text);
    return *number;
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (isNull(value))
        return db::nullDate();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), db::nullDate().timeSpec());
    case QMetaType::QTime:
        return QDateTime(db::nullDate().date(), value.toTime(), db::nullDate().timeSpec());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return db::dateTimeOfDayNumber(value.toDouble());
    default:
        break;
    }
    if (value.typeId() == qMetaTypeId<db::Currency>())
        return db::dateTimeOfDayNumber(value.value<db::Currency>().toDouble());
    const QString text = trimmedText(textOf(value));
    const std::optional<QDateTime> parsed = db::parseDateTimeLoosely(text);
    if (!parsed)
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return *parsed;
}

QVariant readValue(const QVariant &value, ReadAs how)
{
    switch (how) {
    case ReadAs::Text:
        if (value.typeId() == QMetaType::QString)
            return QVariant(trimmedText(value.toString()));
        return QVariant(trimmedText(textOf(value)));
    case ReadAs::Int32:
        return QVariant(int32Of(value));
    case ReadAs::Double:
        return QVariant(doubleOf(value));
    case ReadAs::Currency:
        return QVariant::fromValue(currencyOf(value));
    case ReadAs::DateTime:
        return QVariant(dateTimeOf(value));
    case ReadAs::Blob:
        if (isNull(value) || value.typeId() == QMetaType::QByteArray)
            return value;
        return QVariant(textOf(value).toUtf8());
    case ReadAs::Unchanged:
        return value;
    }
    return value;
}

// A table name from the list goes into the statements bare when it is a plain name (so
// the engine matches it as it would any unquoted name); anything else is quoted so it
// can only ever name a table.
QString sqlTableName(const db::Connection &connection, const QString &table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(table).hasMatch())
        return table;
    return connection.quoteIdentifier(table);
}

// The savepoint machinery itself failed (the connection is gone): the table cannot go on.
struct TableBroken {
    QString text;
};

const QString kSavepoint = QStringLiteral("table_copy_row");

// Runs work under a savepoint of the destination: on failure the work is undone and the
// error passed on, so the table's transaction goes on.
void underSavepoint(db::Connection &connection, const std::function<void()> &work)
{
    try {
        connection.savepoint(kSavepoint);
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
    try {
        work();
    } catch (const Error &) {
        try {
            connection.rollbackToSavepoint(kSavepoint);
            connection.releaseSavepoint(kSavepoint);
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
        throw;
    }
    try {
        connection.releaseSavepoint(kSavepoint);
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
}

// Inserts the rows of one destination table and reports each row's outcome in row
// order. On PostgreSQL a failed statement aborts the transaction, so the rows in hand go
// in with one COPY under a savepoint, streamed while the next rows are read; when it
// fails it is undone and the rows are inserted one by one, each under a savepoint of its
// own, to find the ones refused. SQLite undoes a failed statement by itself and keeps
// the transaction, so there each row is one execution of the prepared insert, without
// savepoints.
class RowInserter {
public:
    struct Target {
        QString table;          // as the list names it
        QString sqlTable;       // as it goes into statements
        QStringList columns;    // destination names of the columns that get values
        QStringList sqlColumns; // the same quoted
        bool defaultValues = false;  // columns matched, none gets a value: insert the defaults
        bool backup = false;    // the backup's statement carries a CR before " values ("
    };

    RowInserter(db::Connection &destination, Target target, int batchRows)
        : m_destination(destination), m_target(std::move(target)),
          m_bulk(destination.engine() == db::Engine::Postgres && !m_target.columns.isEmpty())
    {
        const int columns = std::max(int(m_target.columns.size()), 1);
        m_rowsInHand = batchRows > 0 ? batchRows : m_bulk ? std::clamp(100000 / columns, 500, 5000) : 64;
        m_rows.reserve(size_t(m_rowsInHand));
    }

    void add(std::vector<QVariant> row)
    {
        if (m_bulk && !m_copy && m_rows.empty())
            startCopy();
        if (m_copy) {
            try {
                m_copy->addRow(row);
            } catch (const Error &e) {
                throw TableBroken{e.text()};
            }
        }
        m_rows.push_back(std::move(row));
    }
    bool full() const { return int(m_rows.size()) >= m_rowsInHand; }

    // Drops the rows in hand and ends a COPY in progress, before the table is undone.
    void abandon()
    {
        m_copy.reset();
        m_rows.clear();
    }

    // Inserts the rows in hand; copied() runs for each row that went in and failed()
    // for each that did not, in row order. Throws TableBroken when the table cannot go on.
    void flush(const std::function<void()> &copied, const std::function<void(const QString &)> &failed)
    {
        if (m_rows.empty())
            return;
        if (m_copy && finishCopy()) {
            for (size_t row = 0; row < m_rows.size(); ++row)
                copied();
        } else {
            for (const std::vector<QVariant> &row : m_rows) {
                try {
                    insertOne(row);
                } catch (const Error &e) {
                    failed(e.text());
                    continue;
                }
                copied();
            }
        }
        m_rows.clear();
    }

private:
    void startCopy()
    {
        try {
            m_destination.savepoint(kSavepoint);
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
        try {
            m_copy = std::make_unique<db::PgCopyIn>(m_destination, m_target.table, m_target.columns);
        } catch (const Error &) {
            undo();
            m_bulk = false;  // the rows go one by one and show why
        }
    }

    // True when the COPY went in; otherwise it is undone.
    bool finishCopy()
    {
        std::unique_ptr<db::PgCopyIn> copy = std::move(m_copy);
        try {
            copy->finish();
        } catch (const Error &) {
            copy.reset();
            undo();
            return false;
        }
        try {
            m_destination.releaseSavepoint(kSavepoint);
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
        return true;
    }

    void undo()
    {
        try {
            m_destination.rollbackToSavepoint(kSavepoint);
            m_destination.releaseSavepoint(kSavepoint);
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
    }

    void insertOne(const std::vector<QVariant> &row)
    {
        db::Statement &statement = insertStatement();
        guarded([&] {
            for (size_t index = 0; index < row.size(); ++index)
                statement.bind(int(index), row[index]);
            statement.execute();
        });
    }

    // Runs work so that its failure undoes only its own changes.
    void guarded(const std::function<void()> &work)
    {
        if (m_destination.engine() == db::Engine::Postgres) {
            underSavepoint(m_destination, work);
            return;
        }
        try {
            work();
        } catch (const Error &e) {
            // SQLite gives up the whole transaction only on grave errors (disk full, I/O)
            if (!m_destination.inTransaction())
                throw TableBroken{e.text()};
            throw;
        }
    }

    QString insertText() const
    {
        const QString head = QStringLiteral("insert into ") + m_target.sqlTable + ' ';
        if (m_target.defaultValues)
            return head + QStringLiteral("default values");
        QStringList parameters;
        for (qsizetype index = 0; index < m_target.columns.size(); ++index)
            parameters << QStringLiteral(":p%1").arg(index);
        return head + '(' + m_target.sqlColumns.join(',') + ')'
            + (m_target.backup ? QStringLiteral("\r") : QString()) + QStringLiteral(" values (")
            + parameters.join(',') + ')';
    }

    // Prepared once; a statement that cannot be prepared fails every row with the
    // engine's text (so a table without a column in common reports each row).
    db::Statement &insertStatement()
    {
        if (m_statement)
            return *m_statement;
        if (!m_prepareFailure.isEmpty())
            throw Error(m_prepareFailure);
        try {
            guarded([&] { m_statement = m_destination.prepare(insertText()); });
        } catch (const Error &e) {
            m_prepareFailure = e.text();
            throw;
        }
        return *m_statement;
    }

    db::Connection &m_destination;
    Target m_target;
    bool m_bulk;
    int m_rowsInHand;
    std::vector<std::vector<QVariant>> m_rows;
    std::unique_ptr<db::PgCopyIn> m_copy;  // open while rows of a batch are streamed
    std::unique_ptr<db::Statement> m_statement;
    QString m_prepareFailure;
};

}  // namespace

TableCopy::TableCopy(db::Connection &source, db::Connection &destination, CopyMember member)
    : m_source(source), m_destination(destination), m_member(member)
{
}

QString TableCopy::wizardTableName(const QString &worksheet)
{
    if (worksheet.isEmpty() || worksheet.endsWith(QStringLiteral("view$")))
        return {};
    return worksheet.chopped(1);
}

void TableCopy::run(const QStringList &tables, WaitWindow &progress)
{
    m_counter = 0;
    m_stopRequested = false;
    progress.setRange(0, int(tables.size()));
    progress.setValue(0, 0);
    m_sinceEvents.start();

    for (qsizetype index = 0; index < tables.size(); ++index) {
        const QString table = m_member == CopyMember::Wizard ? wizardTableName(tables[index]) : tables[index];
        if (!table.isEmpty())
            copyTable(table, progress);
        progress.setValue(0, int(index + 1));
        if (m_member == CopyMember::Wizard)
            progress.repaint();
        ui().processEvents();
        m_sinceEvents.restart();
        if (m_stopRequested)
            break;
    }
}

namespace {

const QString kTableSavepoint = QStringLiteral("table_copy_table");

}  // namespace

void TableCopy::copyTable(const QString &table, WaitWindow &progress)
{
    // Inside the caller's transaction each table is a savepoint of it; otherwise it is a
    // transaction of its own.
    const bool insideCaller = m_destination.inTransaction();
    const auto undoTable = [&] {
        try {
            if (insideCaller) {
                m_destination.rollbackToSavepoint(kTableSavepoint);
                m_destination.releaseSavepoint(kTableSavepoint);
            } else {
                m_destination.rollback();
            }
        } catch (const Error &e) {
            throw CopyAborted(e.text());  // the destination is gone
        }
    };
    const auto keepTable = [&] {
        try {
            if (insideCaller)
                m_destination.releaseSavepoint(kTableSavepoint);
            else
                m_destination.commit();
        } catch (const Error &e) {
            if (!insideCaller) {
                try {
                    m_destination.rollback();
                } catch (const Error &) {
                }
            }
            throw CopyAborted(e.text());
        }
    };
    const QString name = sqlTableName(m_destination, table);

    try {
        if (insideCaller)
            m_destination.savepoint(kTableSavepoint);
        else
            m_destination.beginTransaction();
    } catch (const Error &e) {
        throw CopyAborted(e.text());
    }
    // Empty the destination table; the emptying stays when only rows fail later.
    try {
        m_destination.execute(QStringLiteral("delete from ") + name);
    } catch (const Error &e) {
        undoTable();
        reportTableFailure(e.text());
        return;
    }

    std::vector<db::Field> destinationFields;
    try {
        destinationFields = m_destination.tableFields(table);
    } catch (const Error &e) {
        undoTable();
        reportTableFailure(e.text());
        return;
    }
    std::unique_ptr<db::Cursor> source;
    qlonglong sourceRows = 0;
    try {
        const QString sourceName = sqlTableName(m_source, table);
        std::unique_ptr<db::Cursor> count = m_source.query(QStringLiteral("select count(*) from ") + sourceName);
        if (count->next())
            sourceRows = count->value(0).toLongLong();
        count.reset();
        source = m_source.query(QStringLiteral("select * from ") + sourceName);
    } catch (const Error &e) {
        // A source that cannot be read ends the backup and the import; the wizard's
        // template may lack a table, which is reported and skipped.
        if (m_member != CopyMember::Wizard || !sourceAlive()) {
            undoTable();
            throw CopyAborted(e.text());
        }
        keepTable();
        reportTableFailure(e.text());
        return;
    }
    progress.setRange(1, sourceRows < 1 ? 0 : int(std::min<qlonglong>(sourceRows, std::numeric_limits<int>::max())));
    progress.setValue(1, 0);

    // Destination columns in their order, each with the source column of exactly the
    // same name and the form its value is read in.
    struct Column {
        int source;
        ReadAs how;
    };
    std::vector<Column> columns;
    RowInserter::Target target;
    target.table = table;
    target.sqlTable = name;
    target.backup = m_member == CopyMember::Backup;
    bool matched = false;
    const std::vector<db::Field> &sourceFields = source->fields();
    for (const db::Field &field : destinationFields) {
        for (size_t index = 0; index < sourceFields.size(); ++index) {
            if (sourceFields[index].name != field.name)
                continue;
            matched = true;
            std::optional<ReadAs> how = readAsFor(field.kind);
            if (!how && m_member == CopyMember::Backup)
                how = ReadAs::Unchanged;
            if (how) {  // the import leaves other kinds to the column's default
                columns.push_back({int(index), *how});
                target.columns << field.name;
                target.sqlColumns << m_destination.quoteIdentifier(field.name);
            }
            break;
        }
    }
    target.defaultValues = matched && columns.empty();
    RowInserter inserter(m_destination, std::move(target), m_batchRows);

    int tableRows = 0;
    const auto copied = [&] { rowCopied(progress, tableRows); };
    const auto failed = [&](const QString &text) { reportRowFailure(text); };
    try {
        for (;;) {
            std::vector<QVariant> row(columns.size());
            try {
                if (m_stopRequested || !source->next())
                    break;
                for (size_t index = 0; index < columns.size(); ++index)
                    row[index] = source->value(columns[index].source);
            } catch (const Error &e) {
                // a lost connection or a damaged page: nothing of this table is kept
                source.reset();
                inserter.abandon();
                undoTable();
                throw CopyAborted(e.text());
            }
            try {
                for (size_t index = 0; index < columns.size(); ++index)
                    row[index] = readValue(row[index], columns[index].how);
            } catch (const Error &e) {
                inserter.flush(copied, failed);  // keeps the messages in row order
                failed(e.text());
                keepResponsive(progress, tableRows);
                continue;
            }
            inserter.add(std::move(row));
            if (inserter.full())
                inserter.flush(copied, failed);
            keepResponsive(progress, tableRows);
        }
        inserter.flush(copied, failed);
    } catch (const TableBroken &broken) {
        source.reset();
        inserter.abandon();
        try {
            undoTable();
        } catch (const CopyAborted &) {
        }
        throw CopyAborted(broken.text);
    }
    source.reset();
    keepTable();
    if (tableRows > 0)
        showProgress(progress, tableRows);
}

bool TableCopy::sourceAlive()
{
    try {
        std::unique_ptr<db::Cursor> probe = m_source.query(QStringLiteral("select 1"));
        probe->next();
        return true;
    } catch (const Error &) {
        return false;
    }
}

QString TableCopy::counterText() const
{
    const QString number = QString::number(m_counter);
    switch (m_member) {
    case CopyMember::Backup:
        return QStringLiteral("备份记录") + number + QStringLiteral("条");
    case CopyMember::Import:
        return QStringLiteral("引入数据记录") + number + QStringLiteral("条");
    case CopyMember::Wizard:
        return QStringLiteral("正在建立系统初始数据，请稍候...") + number;
    }
    return number;
}

void TableCopy::reportRowFailure(const QString &errorText)
{
    showMessage(m_member == CopyMember::Backup ? errorText + '\r' : errorText);
}

void TableCopy::reportTableFailure(const QString &errorText)
{
    if (m_member != CopyMember::Backup)
        showMessage(errorText);
}

void TableCopy::rowCopied(WaitWindow &progress, int &tableRows)
{
    ++m_counter;
    ++tableRows;
    if (m_counter % 10 == 0) {
        showProgress(progress, tableRows);
        progress.repaint();
    }
}

void TableCopy::showProgress(WaitWindow &progress, int tableRows)
{
    progress.setValue(1, tableRows);
    progress.setText(1, counterText());
}

void TableCopy::keepResponsive(WaitWindow &progress, int tableRows)
{
    if (m_sinceEvents.elapsed() < 50)
        return;
    if (tableRows > 0)
        showProgress(progress, tableRows);
    ui().processEvents();
    m_sinceEvents.restart();
}

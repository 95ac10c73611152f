/*
 * Converts and writes the records of one upgrade table. RecordConverter maps the source cursor's
 * columns by lower-case name once, then for each record fills a value per destination column
 * according to that column's Source mark, reading constants, model numbers, query definitions and
 * invoice conversions from the RecordContext. RecordWriter takes those values. On SQLite it
 * inserts each record at once with one prepared statement; on Postgres it collects records and
 * flushes them through finish, then runs the follow-up for each record that went in. Both report
 * failures through report, whose answer decides whether the upgrade goes on.
 */
#include "upgrade/UpgradeRecords.h"

#include "core/Program.h"
#include "platform/DateTimes.h"
#include "platform/PgEngine.h"
#include "platform/UiServices.h"
#include "upgrade/UpgradeValues.h"

namespace upgrade {

namespace {

const QChar CR('\r');
// A server batch is flushed when it reaches this many pending records, read failures included;
// finish must still be called for the last, partial batch.
const size_t BatchRecords = 2000;
const QString BatchSavepoint = QStringLiteral("upgrade_batch");

// Names each parameter after its column, in rule order: columns a and b give "insert into t (a,b)
// values (:a,:b)". The positional binding in add depends on that same order.
QString insertText(const TableRule &rule)
{
    QStringList names;
    QStringList parameters;
    for (const ColumnRule &column : rule.columns) {
        names << column.column;
        parameters << ':' + column.column;
    }
    return "insert into " + rule.table + " (" + names.join(',') + ") values (" + parameters.join(',') + ')';
}

QDateTime earliestDate()
{
    return db::dateTime(Program::instance().earliestDate);
}

QString notFound(const QString &name)
{
    return QStringLiteral("Field '%1' not found").arg(name);
}

}  // namespace

// Source columns missing from the cursor get -1 in m_from; that is only an error when a column's
// mark needs the value, which convert checks.
RecordConverter::RecordConverter(const TableRule &rule, const std::vector<db::Field> &fields) : m_rule(rule)
{
    for (size_t column = 0; column < fields.size(); ++column)
        m_columns.insert(fields[column].name.toLower(), int(column));
    for (const ColumnRule &column : rule.columns)
        m_from.push_back(m_columns.value(column.sourceColumn, -1));
}

ModelTexts RecordConverter::modelTexts(const db::Cursor &record) const
{
    return {readText(record.value(required("y_factory"))), readText(record.value(required("y_xhgg"))),
            readText(record.value(required("y_wzdm"))), readText(record.value(required("y_wzmc")))};
}

// For info_moto_all, a failure to read the whole definition table, or the matching definition's
// own failure, throws before any value is filled. A model with no definition gets 0 and an empty
// series.
void RecordConverter::convert(const db::Cursor &record, const RecordContext &context, std::vector<QVariant> &values) const
{
    const QueryDefinition *definition = nullptr;
    if (m_rule.table == QLatin1String("info_moto_all")) {
        if (!context.queryFailure.isEmpty())
            throw Error(context.queryFailure);
        const auto found = context.queryDefinitions->constFind(readInteger(record.value(required("m_id"))));
        if (found != context.queryDefinitions->constEnd()) {
            if (!found->failure.isEmpty())
                throw Error(found->failure);
            definition = &found.value();
        }
    }
    for (size_t column = 0; column < m_rule.columns.size(); ++column) {
        // Reads lazily, so constant marks such as EmptyText or Zero never need their source column
        // to exist.
        const auto read = [&] {
            if (m_from[column] < 0)
                throw Error(notFound(m_rule.columns[column].sourceColumn));
            return record.value(m_from[column]);
        };
        QVariant &value = values[column];
        switch (m_rule.columns[column].source) {
        case Source::Text:
            value = readText(read());
            break;
        case Source::OptionalText:
            value = m_from[column] < 0 ? QString() : readText(read());
            break;
        case Source::Integer:
            value = readInteger(read());
            break;
        case Source::Currency:
            value = QVariant::fromValue(readCurrency(read()));
            break;
        case Source::DateTime:
            value = readDateTime(read());
            break;
        case Source::EmptyText:
            value = QString();
            break;
        case Source::Zero:
            value = 0;
            break;
        case Source::One:
            value = 1;
            break;
        case Source::EarliestDate:
            value = earliestDate();
            break;
        case Source::ModelNumber:
            value = context.modelNumber;
            break;
        case Source::NumberText:
            value = numberText(readCurrency(read()));
            break;
        case Source::InvoiceNumber:
            value = invoiceNumber(readCurrency(read()), *context.letterCounter);
            break;
        // The invoice kind depends on m_fph as well as on its own column: when the scaled m_fph is
        // not positive, 0 is passed in place of the column's value.
        case Source::InvoiceKind: {
            const db::Currency fph = readCurrency(record.value(required("m_fph")));
            value = invoiceKind(fph, fph.scaled() > 0 ? readInteger(read()) : 0);
            break;
        }
        case Source::QueryNumber:
            value = definition ? definition->number : 0;
            break;
        case Source::QuerySeries:
            value = definition ? definition->series : QString();
            break;
        }
    }
}

// Looks up a column by its fixed lower-case name and throws the same "not found" text as a missing
// rule column.
int RecordConverter::required(const char *name) const
{
    const int column = m_columns.value(QString::fromLatin1(name), -1);
    if (column < 0)
        throw Error(notFound(QString::fromLatin1(name)));
    return column;
}

RecordWriter::RecordWriter(db::Connection &destination, const TableRule &rule)
    : m_destination(destination), m_rule(rule), m_sql(insertText(rule)),
      m_onServer(destination.engine() == db::Engine::Postgres),
      m_endsOnFailure(rule.table == QLatin1String("gcjl"))
{
    for (const ColumnRule &column : rule.columns)
        m_columns << column.column;
}

// On the server the return value is true while the batch has room; the record that fills it
// triggers finish, whose result is returned.
bool RecordWriter::add(const std::vector<QVariant> &values)
{
    if (m_onServer) {
        m_batch.push_back({values, QString()});
        return m_batch.size() < BatchRecords || finish();
    }
    try {
        // Prepared on the first record only and reused; values bind by position, matching the
        // parameter order of insertText.
        if (!m_statement)
            m_statement = m_destination.prepare(m_sql);
        for (size_t column = 0; column < values.size(); ++column)
            m_statement->bind(int(column), values[column]);
        m_statement->execute();
        // The follow-up runs only after a successful insert, and an Error it throws is reported as
        // this record's failure.
        if (m_followUp)
            m_followUp(values);
    } catch (const Error &e) {
        return report(e.text());
    }
    return true;
}

// On the server the failure is queued rather than reported, so it appears in record order among
// the batch's other failures.
bool RecordWriter::addFailure(const QString &text)
{
    if (!m_onServer)
        return report(text);
    m_batch.push_back({{}, text});  // reported in its turn
    return m_batch.size() < BatchRecords || finish();
}

// Swapping empties m_batch before any work, so no record is handled twice, even when a report ends
// the upgrade part-way.
bool RecordWriter::finish()
{
    std::vector<Pending> batch;
    batch.swap(m_batch);
    if (batch.empty())
        return true;
    std::vector<std::vector<QVariant>> rows;
    for (const Pending &pending : batch)
        if (pending.failure.isEmpty())
            rows.push_back(pending.values);
    // COPY is tried only when every record in the batch could be read. A batch holding a read
    // failure goes straight to single inserts so that the failure keeps its place in the order.
    bool bulk = rows.size() == batch.size();
    if (bulk) {
        m_destination.savepoint(BatchSavepoint);
        try {
            db::pgCopyRows(m_destination, m_rule.table, m_columns, rows);
            m_destination.releaseSavepoint(BatchSavepoint);
        } catch (const Error &) {
            // Rolling back and releasing the savepoint leaves the transaction usable for the
            // single inserts that follow.
            m_destination.rollbackToSavepoint(BatchSavepoint);
            m_destination.releaseSavepoint(BatchSavepoint);
            bulk = false;
        }
    }
    // Example: if record 17 of 2000 breaks a key, COPY fails and is undone. All 2000 are then
    // inserted one by one, and only record 17 is reported. The first report that ends the upgrade
    // stops the loop, leaving later records of the batch untouched.
    for (const Pending &pending : batch) {
        QString failure = pending.failure;
        try {
            if (failure.isEmpty() && !bulk) {
                db::Params params;
                for (qsizetype column = 0; column < m_columns.size(); ++column)
                    params.set(m_columns[column], pending.values[size_t(column)]);
                m_destination.executeInSavepoint(m_sql, params);
            }
            if (failure.isEmpty() && m_followUp)
                m_followUp(pending.values);
        } catch (const Error &e) {
            failure = e.text();
        }
        if (!failure.isEmpty() && !report(failure))
            return false;
    }
    return true;
}

bool RecordWriter::report(const QString &text)
{
    showMessage(QStringLiteral("升级记录错误!") + CR + text);
    // A full disk, an I/O error or a lost server ends the whole transaction, not just the
    // record: what follows would be committed piecemeal, so the upgrade ends here.
    return !m_endsOnFailure && m_destination.inTransaction();
}

}  // namespace upgrade

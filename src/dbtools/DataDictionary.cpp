/*
 * Keeps the console database's data dictionary in two linked record sets: the grouped table names
 * and the entries of the current table. It carries out the add, change, delete and import commands
 * on them. The field list follows the table list: every row change or reset of m_tables refills
 * the :table_name parameter and requeries m_fields. Each write runs in its own ConsoleTransaction
 * and, on success, positions both lists on the written entry. A failure shows a message and does
 * not move the lists. Import goes row by row through the same existence check and insert.
 */
#include "dbtools/DataDictionary.h"

#include "core/ConsoleTransactions.h"
#include "core/DataSetUtils.h"
#include "core/Program.h"
#include "platform/UiServices.h"

#include <QObject>
#include <cmath>
#include <optional>

namespace dbtools {

namespace {

// Every query here goes to the program's console connection; both record sets are bound to it in
// the constructor.
db::Connection &console()
{
    return Program::instance().consoleConnection();
}

// Column and parameter names shared by the queries, the parameter sets and the import table.
const QString TableName = QStringLiteral("table_name");
const QString FieldName = QStringLiteral("field_name");

// An imported number: an empty value counts as 0, a logical value as 1 or 0, a number is
// rounded; none for a text that is no number.
std::optional<int> wholeNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    const QString text = value.toString().trimmed();
    // Blank cells, whitespace-only cells and null variants all become 0, not a failure.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // A text that parses as NaN is refused, because it has no whole-number value.
    if (!ok || std::isnan(d))
        return std::nullopt;
    // The value is first clamped to ±9e18 so qRound64 stays inside qint64, then rounded, then
    // clamped to the int range. Examples: "2.5" gives 3; "1e12" gives INT_MAX (2147483647).
    return int(qBound(double(INT_MIN), double(qRound64(qBound(-9.0e18, d, 9.0e18))), double(INT_MAX)));
}

// Failed rows named in the closing message at most; the count says how many there were.
constexpr int NamedFailures = 10;

}  // namespace

// Copies the entry and trims its six text fields; the numbers and allowNull are kept as they are.
FieldEntry FieldEntry::trimmed() const
{
    FieldEntry e = *this;
    for (QString *s : {&e.tableName, &e.fieldName, &e.chineseName, &e.fieldType, &e.defaultValue, &e.fieldRemark})
        *s = s->trimmed();
    return e;
}

DataDictionary::DataDictionary()
    : m_tables(&console()), m_fields(&console())
{
    m_tables.setObjectName(QStringLiteral("ADOQuery_table"));
    m_tables.setCommandText(QStringLiteral("select table_name from datadictionary\ngroup by table_name\norder by table_name\n"));
    m_fields.setObjectName(QStringLiteral("ADOQuery_field"));
    // The :table_name parameter is filled by followTable before each open or requery of this
    // query.
    m_fields.setCommandText(QStringLiteral("select * from datadictionary\nwhere table_name=:table_name\norder by field_no\n"));
    // Because currentChanged and reset both reach followTable, the field list is refreshed
    // whenever the table selection moves or the table list is reopened. Passing &m_fields as the
    // context ties these connections to its lifetime.
    QObject::connect(&m_tables, &db::RecordSet::currentChanged, &m_fields, [this] { followTable(); });
    QObject::connect(&m_tables, &db::RecordSet::reset, &m_fields, [this] { followTable(); });

    m_import.setObjectName(QStringLiteral("dxMemData_import"));
    // The import wizard's destination: ten columns in the order of importLabels. The third value
    // is the size given for text columns and 0 for integers.
    m_import.setFields({{TableName, db::FieldKind::WideText, 30},
                        {QStringLiteral("field_no"), db::FieldKind::Integer, 0},
                        {FieldName, db::FieldKind::WideText, 30},
                        {QStringLiteral("chinese_name"), db::FieldKind::WideText, 60},
                        {QStringLiteral("field_type"), db::FieldKind::WideText, 20},
                        {QStringLiteral("field_length"), db::FieldKind::Integer, 0},
                        {QStringLiteral("field_precision"), db::FieldKind::Integer, 0},
                        {QStringLiteral("allow_null"), db::FieldKind::Integer, 0},
                        {QStringLiteral("default_value"), db::FieldKind::WideText, 20},
                        {QStringLiteral("field_remark"), db::FieldKind::WideText, 100}});
}

QStringList DataDictionary::importLabels()
{
    // Labels come in the same order as the columns of m_import; the import wizard pairs labels
    // with fields by position.
    return {QStringLiteral("表名"), QStringLiteral("序号"), QStringLiteral("字段名"), QStringLiteral("字段中文名"),
            QStringLiteral("字段类型"), QStringLiteral("字段长度"), QStringLiteral("小数精度"), QStringLiteral("允许空值"),
            QStringLiteral("缺省值"), QStringLiteral("备注")};
}

QStringList DataDictionary::importKeyFields()
{
    // Column names of m_import that the wizard treats as key fields; buildMapping compares them
    // trimmed and case-insensitively.
    return {TableName, FieldName, QStringLiteral("field_type"), QStringLiteral("allow_null")};
}

void DataDictionary::open()
{
    m_tables.open();  // the field list follows
}

void DataDictionary::followTable()
{
    // With the table list closed or empty, the parameter is an empty string, so the field query
    // matches only entries with an empty table name.
    m_fields.params().set(TableName, m_tables.isOpen() && !m_tables.isEmpty() ? QVariant(m_tables.text(TableName))
                                                                               : QVariant(QString()));
    // An already open field list is requeried in place; open is used only when it has never been
    // opened.
    if (m_fields.isOpen())
        m_fields.requery();
    else
        m_fields.open();
}

void DataDictionary::positionOn(const QString &table, const QString &field)
{
    // Order matters: locating the table refills the field list through followTable, so the field
    // is then looked for among the right table's entries.
    reopenAndLocate(TableName, table, m_tables);
    reopenAndLocate(FieldName, field, m_fields);
}

FieldEntry DataDictionary::proposal() const
{
    FieldEntry e;
    if (m_tables.isOpen() && !m_tables.isEmpty())
        e.tableName = m_tables.text(TableName);
    // The next number is one past the entry count: a table with 7 entries proposes 8, and a closed
    // field list proposes 1. Gaps in the existing numbers are not considered.
    e.fieldNo = m_fields.isOpen() ? m_fields.recordCount() + 1 : 1;
    return e;
}

FieldEntry DataDictionary::current() const
{
    FieldEntry e;
    // An empty list gives a default FieldEntry: empty texts, zero numbers and allowNull false.
    if (!m_fields.isOpen() || m_fields.isEmpty())
        return e;
    e.tableName = m_fields.text(TableName);
    e.fieldName = m_fields.text(FieldName);
    e.chineseName = m_fields.text(QStringLiteral("chinese_name"));
    e.fieldType = m_fields.text(QStringLiteral("field_type"));
    e.fieldLength = m_fields.value(QStringLiteral("field_length")).toInt();
    e.fieldPrecision = m_fields.value(QStringLiteral("field_precision")).toInt();
    // allow_null reads as true only for the value 1; any other number, or null, reads as false.
    e.allowNull = m_fields.value(QStringLiteral("allow_null")).toInt() == 1;
    e.defaultValue = m_fields.text(QStringLiteral("default_value"));
    e.fieldRemark = m_fields.text(QStringLiteral("field_remark"));
    e.fieldNo = m_fields.value(QStringLiteral("field_no")).toInt();
    return e;
}

bool DataDictionary::exists(const QString &table, const QString &field)
{
    db::Params p;
    p.set(TableName, table);
    p.set(FieldName, field);
    // Any matching row means the pair is taken; only the first row is fetched.
    return console()
        .query(QStringLiteral("select table_name,field_name from datadictionary where table_name=:table_name and field_name=:field_name"), p)
        ->next();
}

namespace {

db::Params entryParams(const FieldEntry &e)
{
    // Parameter names match the placeholders of the insert and update statements. allowNull is
    // written as 1 or 0, the form that current() reads back.
    db::Params p;
    p.set(QStringLiteral("table_name"), e.tableName);
    p.set(QStringLiteral("field_no"), e.fieldNo);
    p.set(QStringLiteral("field_name"), e.fieldName);
    p.set(QStringLiteral("chinese_name"), e.chineseName);
    p.set(QStringLiteral("field_type"), e.fieldType);
    p.set(QStringLiteral("field_length"), e.fieldLength);
    p.set(QStringLiteral("field_precision"), e.fieldPrecision);
    p.set(QStringLiteral("allow_null"), e.allowNull ? 1 : 0);
    p.set(QStringLiteral("default_value"), e.defaultValue);
    p.set(QStringLiteral("field_remark"), e.fieldRemark);
    return p;
}

const QString Exists = QStringLiteral("对不起，该字段属性已存在!");

}  // namespace

// Takes ready-made parameters so that importRows can replace allow_null with the imported number.
// Callers open and commit the transaction.
void DataDictionary::insert(const db::Params &p)
{
    console().execute(QStringLiteral("insert into datadictionary (table_name, field_no, field_name, chinese_name, field_type, "
                                     "field_length, field_precision, allow_null, default_value, field_remark) "
                                     "values (:table_name, :field_no, :field_name, :chinese_name, :field_type, "
                                     ":field_length, :field_precision, :allow_null, :default_value, :field_remark)"),
                      p);
}

void DataDictionary::add(const FieldEntry &raw)
{
    // Trimmed before the existence check, so " t " and "t" count as the same table.
    const FieldEntry e = raw.trimmed();
    // A duplicate is not inserted; instead the lists move to the existing entry, so it is on
    // screen when the message appears.
    if (exists(e.tableName, e.fieldName)) {
        positionOn(e.tableName, e.fieldName);
        showMessage(Exists);
        return;
    }
    try {
        // Leaving this scope without commit, through a thrown Error, rolls the insert back and
        // skips the repositioning.
        ConsoleTransaction transaction(console());
        insert(entryParams(e));
        transaction.commit();
    } catch (const Error &error) {
        showMessage(QStringLiteral("新增字段属性失败!\r") + error.text());
        return;
    }
    // This runs only after the commit, so the reopened lists contain the new row and make it
    // current.
    positionOn(e.tableName, e.fieldName);
}

void DataDictionary::change(const FieldEntry &raw)
{
    // Nothing is asked or changed when no entry is current.
    if (!m_fields.isOpen() || m_fields.isEmpty())
        return;
    if (!ask(QStringLiteral("确信修改吗？")))
        return;
    const FieldEntry e = raw.trimmed();
    // The old key is read before anything reopens m_fields; it selects the row in the update's
    // where clause.
    const QString oldTable = m_fields.text(TableName);
    const QString oldField = m_fields.text(FieldName);
    // The new names must not be those of another entry.
    if ((e.tableName != oldTable || e.fieldName != oldField) && exists(e.tableName, e.fieldName)) {
        positionOn(e.tableName, e.fieldName);
        showMessage(Exists);
        return;
    }
    try {
        db::Params p = entryParams(e);
        // The old key goes under separate names because :table_name and :field_name already carry
        // the new values.
        p.set(QStringLiteral("table_name1"), oldTable);
        p.set(QStringLiteral("field_name1"), oldField);
        ConsoleTransaction transaction(console());
        console().execute(QStringLiteral("update datadictionary set table_name=:table_name, field_no=:field_no, "
                                         "field_name=:field_name, chinese_name=:chinese_name, field_type=:field_type, "
                                         "field_length=:field_length, field_precision=:field_precision, "
                                         "allow_null=:allow_null, default_value=:default_value, field_remark=:field_remark "
                                         "where table_name=:table_name1 and field_name=:field_name1"),
                          p);
        transaction.commit();
    } catch (const Error &error) {
        showMessage(QStringLiteral("修改字段属性失败!\r") + error.text());
        return;
    }
    // The entry may now belong to another table, so both lists are positioned by the new key.
    positionOn(e.tableName, e.fieldName);
}

void DataDictionary::remove()
{
    if (!m_fields.isOpen() || m_fields.isEmpty())
        return;
    if (!ask(QStringLiteral("确信删除该字段吗？")))
        return;
    try {
        db::Params p;
        // The key comes from the current row, so the entry deleted is exactly the one on screen.
        p.set(TableName, m_fields.text(TableName));
        p.set(FieldName, m_fields.text(FieldName));
        ConsoleTransaction transaction(console());
        console().execute(QStringLiteral("delete from datadictionary where table_name=:table_name and field_name=:field_name"), p);
        transaction.commit();
    } catch (const Error &error) {
        showMessage(QStringLiteral("删除失败!\r") + error.text());
        return;
    }
    // Only the field list is requeried. A table whose last entry was just deleted stays in the
    // table list until that list is requeried or reopened.
    m_fields.requery();
}

int DataDictionary::importRows(db::RecordSet &rows)
{
    // The wait window closes at progress.reset() below, before the closing message is shown, and
    // also if an exception leaves the function.
    std::unique_ptr<WaitWindow> progress = ui().openWaitWindow(WaitKind::Progress);
    progress->setText(0, QStringLiteral("正在导入数据字典，请稍候..."));
    progress->setRange(0, rows.recordCount());
    progress->setValue(0, 0);
    // Columns are found by name, so the import result may order them freely. A missing column
    // gives -1, and cell then yields an empty QVariant, which reads as an empty text or the number
    // 0.
    auto column = [&](const char *name) { return rows.fieldIndex(QLatin1String(name)); };
    const int cTable = column("table_name"), cNo = column("field_no"), cField = column("field_name"),
              cChinese = column("chinese_name"), cType = column("field_type"), cLength = column("field_length"),
              cPrecision = column("field_precision"), cNull = column("allow_null"), cDefault = column("default_value"),
              cRemark = column("field_remark");
    auto cell = [&](int row, int c) { return c < 0 ? QVariant() : rows.value(row, c); };
    int added = 0;
    int existing = 0;
    QStringList failures;  // "第N行 table.field: reason", in row order
    // The four number columns with the labels used in messages, in the order values[] is filled:
    // number, length, precision, allow null.
    const std::pair<int, const char *> numbers[] = {
        {cNo, "序号"}, {cLength, "字段长度"}, {cPrecision, "小数精度"}, {cNull, "允许空值"}};
    for (int r = 0; r < rows.recordCount(); ++r) {
        FieldEntry e;
        e.tableName = cell(r, cTable).toString();
        e.fieldName = cell(r, cField).toString();
        e.chineseName = cell(r, cChinese).toString();
        e.fieldType = cell(r, cType).toString();
        e.defaultValue = cell(r, cDefault).toString();
        e.fieldRemark = cell(r, cRemark).toString();
        // Names are trimmed before the existence check and before they appear in failure lines.
        e = e.trimmed();
        const auto fail = [&](const QString &reason) {
            // Rows are numbered from 1 for the user: r = 2 is reported as the third row, followed
            // by table.field and the reason.
            failures << QStringLiteral("第%1行 %2.%3: %4").arg(r + 1).arg(e.tableName, e.fieldName, reason);
        };
        std::optional<int> values[4];
        QString notNumber;
        // All four columns are converted, but only the first non-number is named. For example, a
        // length "abc" and a precision "x" report only the length.
        for (int k = 0; k < 4; ++k) {
            values[k] = wholeNumber(cell(r, numbers[k].first));
            if (!values[k] && notNumber.isEmpty())
                notNumber = QStringLiteral("%1“%2”不是数字").arg(QString::fromUtf8(numbers[k].second),
                                                                  cell(r, numbers[k].first).toString().trimmed());
        }
        if (!notNumber.isEmpty()) {
            fail(notNumber);
        } else {
            // allowNull is not taken from values[3]. The raw number goes straight into the
            // parameters below, so an imported 2 is stored as 2.
            e.fieldNo = *values[0];
            e.fieldLength = *values[1];
            e.fieldPrecision = *values[2];
            try {
                // An Error thrown by exists is caught below as well, so that row counts as failed
                // rather than existing.
                if (exists(e.tableName, e.fieldName)) {
                    ++existing;
                } else {
                    // One transaction per row: a failed row rolls back alone, and rows already
                    // committed stay.
                    ConsoleTransaction transaction(console());
                    db::Params p = entryParams(e);
                    p.set(QStringLiteral("allow_null"), *values[3]);
                    insert(p);
                    transaction.commit();
                    ++added;
                    // Refreshed after each insert so a new table name shows at once; through
                    // followTable this also refreshes the field list, once per added row.
                    m_tables.isOpen() ? m_tables.requery() : m_tables.open();
                }
            } catch (const Error &error) {
                // the row is skipped (its transaction rolled back), the others go on
                fail(error.text());
            }
        }
        // The gauge ends at recordCount. processEvents keeps the window painted while the loop
        // runs.
        progress->setValue(0, r + 1);
        ui().processEvents();
    }
    progress.reset();
    // the closing line as it stands, the counts below it
    QString message = QStringLiteral("数据字典导入完毕!\r新增%1条，未新增%2条（已存在%3条，出错%4条）。")
                          .arg(added)
                          .arg(existing + failures.size())
                          .arg(existing)
                          .arg(failures.size());
    // Only the first NamedFailures (10) failures are listed. With 13 failures, 10 lines are listed
    // and then an ellipsis line, while the count still says 13.
    for (const QString &failure : failures.mid(0, NamedFailures))
        message += QLatin1Char('\r') + failure;
    if (failures.size() > NamedFailures)
        message += QStringLiteral("\r……");
    showMessage(message);
    // Rows that were already described and rows that failed are not included in the return value.
    return added;
}

}  // namespace dbtools

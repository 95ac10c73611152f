#include "grid/RecordFilter.h"

#include "grid/DataSetSort.h"
#include "platform/DateTimes.h"
#include "platform/Gbk.h"
#include "platform/UiServices.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace {

// On the first row the logic is AND whatever it holds; an empty one is AND too.
QString normalLogic(const FilterCondition &condition, bool first)
{
    const QString logic = first ? QStringLiteral("AND") : condition.logic.trimmed().toUpper();
    return logic.isEmpty() ? QStringLiteral("AND") : logic;
}

bool isFilterText(db::FieldKind kind)
{
    return kind == db::FieldKind::FixedText || kind == db::FieldKind::WideText || kind == db::FieldKind::Memo
        || kind == db::FieldKind::Unknown;
}

QByteArray bytesOf(const QString &text)
{
    std::optional<QByteArray> bytes = gbk::tryEncode(text);
    return bytes ? *bytes : text.toUtf8();
}

QDate parseDate(const QString &text)
{
    const QLocale locale;
    for (const QString &format : {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-M-d"),
                                  QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy.M.d"), QStringLiteral("yyyyMMdd")}) {
        QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

// -1, 0, 1; nullopt when the values cannot be compared.
std::optional<int> compare(const QVariant &record, const QVariant &typed, db::FieldKind kind)
{
    using K = db::FieldKind;
    if (isFilterText(kind)) {
        QByteArray a = bytesOf(record.toString()), b = bytesOf(typed.toString());
        return a < b ? -1 : int(a > b);
    }
    switch (kind) {
    case K::DateTime: {
        // By date and time of day: a date-time has no zone.
        QDateTime a = db::databaseDateTime(record), b = db::databaseDateTime(typed);
        return a < b ? -1 : int(a > b);
    }
    case K::Currency:
        if (record.metaType() == QMetaType::fromType<db::Currency>()) {
            qint64 a = record.value<db::Currency>().scaled(), b = typed.value<db::Currency>().scaled();
            return a < b ? -1 : int(a > b);
        }
        [[fallthrough]];
    case K::Float:
    case K::Bcd: {
        double a = record.metaType() == QMetaType::fromType<db::Currency>() ? record.value<db::Currency>().toDouble()
                                                                           : record.toDouble();
        double b = typed.value<db::Currency>().toDouble();
        return a < b ? -1 : int(a > b);
    }
    default:
        return DataSetSort::compareValues(record, typed);
    }
}

std::optional<bool> evaluate(const QString &op, const QVariant &record, const QVariant &typed, db::FieldKind kind)
{
    const bool null = !record.isValid() || record.isNull();
    if (op == QLatin1String("LIKE")) {
        if (!isFilterText(kind))
            return std::nullopt;
        const QString text = null ? QString() : record.toString();
        return !text.isEmpty() && typed.toString().contains(text);
    }
    static const QStringList ops = {"=", "<>", ">", ">=", "<", "<="};
    if (!ops.contains(op))
        return std::nullopt;
    if (null)
        return false;
    std::optional<int> order = compare(record, typed, kind);
    if (!order)
        return false;
    const int c = *order;
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String(">="))
        return c >= 0;
    if (op == QLatin1String("<"))
        return c < 0;
    return c <= 0;
}

}  // namespace

QVariant RecordFilter::convert(const QString &text, db::FieldKind kind)
{
    using K = db::FieldKind;
    auto fail = [&](const QString &what) {
        return Error(QStringLiteral("“%1”不是有效的%2。").arg(text, what));
    };
    if (isFilterText(kind))
        return text;
    bool ok = false;
    switch (kind) {
    case K::SmallInt:
    case K::Integer:
    case K::Word:
    case K::AutoInc: {
        int value = text.toInt(&ok);
        if (!ok)
            throw fail(QStringLiteral("整数"));
        return value;
    }
    case K::LargeInt: {
        qint64 value = text.toLongLong(&ok);
        if (!ok)
            throw fail(QStringLiteral("整数"));
        return value;
    }
    case K::Float:
    case K::Bcd:
    case K::Currency: {
        std::optional<db::Currency> value = db::Currency::fromString(text);
        if (!value)
            throw fail(QStringLiteral("数值"));
        return QVariant::fromValue(*value);
    }
    case K::Date:
    case K::DateTime: {
        QDate date = parseDate(text);
        if (!date.isValid())
            throw fail(QStringLiteral("日期"));
        return kind == K::Date ? QVariant(date) : QVariant(db::dateTime(date));
    }
    case K::Time: {
        QTime time = QTime::fromString(text, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!time.isValid())
            throw fail(QStringLiteral("时间"));
        return time;
    }
    case K::Boolean: {
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("是"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QStringLiteral("否"))
            return false;
        throw fail(QStringLiteral("逻辑值"));
    }
    default:
        return text;  // blobs and bytes: compared as given
    }
}

bool RecordFilter::accepts(const std::vector<db::Field> &fields, const std::vector<QVariant> &record) const
{
    bool result = true;
    bool first = true;
    for (const FilterCondition &condition : m_conditions) {
        const QString logic = normalLogic(condition, first);
        first = false;
        const QString op = condition.op.trimmed().toUpper();

        int index = -1;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(condition.fieldName, Qt::CaseInsensitive) == 0)
                index = int(i);
        if (index < 0)
            throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(condition.fieldName));
        const db::FieldKind kind = fields[size_t(index)].kind;
        // Converted on every row, also where the comparison is skipped.
        const QVariant typed = convert(condition.value.trimmed(), kind);
        const QVariant &value = record[size_t(index)];

        if (logic == QLatin1String("AND")) {
            if (result)
                if (std::optional<bool> c = evaluate(op, value, typed, kind))
                    result = *c;
        } else if (logic == QLatin1String("OR")) {
            if (!result)
                if (std::optional<bool> c = evaluate(op, value, typed, kind))
                    result = *c;
        }
    }
    return result;
}

bool RecordFilter::accepts(const db::RecordSet &records, int row) const
{
    std::vector<QVariant> record;
    record.reserve(records.fields().size());
    for (size_t c = 0; c < records.fields().size(); ++c)
        record.push_back(records.value(row, int(c)));
    return accepts(records.fields(), record);
}

namespace {

// Whether the engine's "=" on a text column is true for every record text whose bytes
// accepts() finds equal to the typed text's. Those bytes are the GBK form of a text that
// has one and UTF-8 otherwise, so a text outside GBK could match a typed text whose GBK
// bytes happen to be valid UTF-8; an ASCII text, or one whose GBK bytes are no UTF-8,
// matches only the equal text.
bool equalsOnlyItself(const QString &typed)
{
    std::optional<QByteArray> bytes = gbk::tryEncode(typed);
    if (!bytes)
        return false;
    if (std::all_of(bytes->cbegin(), bytes->cend(), [](char c) { return uchar(c) < 0x80; }))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(*bytes);
    return utf8.hasError();
}

// The engine's form of one condition, or "" when it has none that is true for every
// record accepts() finds true. NULL fails every comparison in both.
QString conditionSql(const QString &column, db::FieldKind kind, const QString &op, const QVariant &typed,
                     const QString &param, db::Engine engine)
{
    using K = db::FieldKind;
    static const QStringList ops = {"=", "<>", ">", ">=", "<", "<="};
    if (!ops.contains(op))
        return {};
    const bool sqlite = engine == db::Engine::Sqlite;
    switch (kind) {
    case K::SmallInt:
    case K::Integer:
    case K::Word:
    case K::AutoInc:
    case K::LargeInt: {
        if (!sqlite)
            return QStringLiteral("%1 %2 cast(%3 as bigint)").arg(column, op, param);
        // SQLite keeps what a row holds: only integers are compared there, and for
        // 32-bit kinds only those that are read unchanged; other values go to the filter.
        const QString range = kind == K::LargeInt
            ? QString()
            : QStringLiteral(" and %1 between -2147483648 and 2147483647").arg(column);
        return QStringLiteral("(case when typeof(%1) = 'integer'%2 then %1 %3 %4 else typeof(%1) <> 'null' end)")
            .arg(column, range, op, param);
    }
    case K::FixedText:
    case K::WideText:
    case K::Memo:
        // Only equality: the order of GBK bytes is not the engine's, and a padded char
        // column compares without its trailing blanks, which "=" may and "<>" may not.
        if (op != QLatin1String("=") || !equalsOnlyItself(typed.toString()))
            return {};
        if (!sqlite)
            return QStringLiteral("%1 = %2").arg(column, param);
        return QStringLiteral("(case when typeof(%1) = 'text' then %1 = %2 collate binary else typeof(%1) <> 'null' end)")
            .arg(column, param);
    default:
        return {};
    }
}

}  // namespace

RecordFilter::EngineCondition RecordFilter::engineCondition(const std::vector<db::Field> &fields,
                                                            const db::Connection &connection) const
{
    // The result starts true; AND keeps it or makes it false, OR may make it true again.
    // So an accepted record meets the AND conditions after the last OR (all of them when
    // there is none).
    const int count = int(m_conditions.size());
    std::vector<QString> logics;
    int lastOr = -1;
    for (int i = 0; i < count; ++i) {
        logics.push_back(normalLogic(m_conditions[size_t(i)], i == 0));
        if (logics.back() == QLatin1String("OR"))
            lastOr = i;
    }
    EngineCondition out;
    try {
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            const FilterCondition &condition = m_conditions[size_t(i)];
            const db::Field *field = nullptr;
            int matches = 0;
            for (const db::Field &f : fields)
                if (f.name.compare(condition.fieldName, Qt::CaseInsensitive) == 0) {
                    field = &f;
                    ++matches;
                }
            if (!field)
                return {};
            const QVariant typed = convert(condition.value.trimmed(), field->kind);  // throws as accepts() would
            const bool needed = logics[size_t(i)] == QLatin1String("AND") && i > lastOr;
            if (!needed || matches != 1 || field->name.isEmpty())
                continue;
            const QString param = QStringLiteral(":console_filter_%1").arg(i + 1);
            const QString sql = conditionSql(connection.quoteIdentifier(field->name), field->kind,
                                             condition.op.trimmed().toUpper(), typed, param, connection.engine());
            if (sql.isEmpty())
                continue;
            parts << sql;
            out.params.set(param.mid(1), typed);
        }
        out.where = parts.join(QStringLiteral(" and "));
    } catch (const Error &) {
        return {};
    }
    return out;
}

bool applyRecordFilter(db::DataSet &dataSet, const std::vector<FilterCondition> &conditions)
{
    const RecordFilter filter(conditions);
    const QString sort = DataSetSort::sortString(dataSet);
    if (const db::Connection *connection = dataSet.connection(); connection && connection->isOpen()) {
        RecordFilter::EngineCondition pushed = filter.engineCondition(dataSet.fields(), *connection);
        dataSet.setPrefilter(pushed.where, pushed.params);
    }
    dataSet.setRowFilter([filter](const std::vector<db::Field> &fields, const std::vector<QVariant> &record) {
        return filter.accepts(fields, record);
    });
    bool ok = true;
    try {
        dataSet.requery();
    } catch (const Error &e) {
        ok = false;
        dataSet.setRowFilter({});
        dataSet.setPrefilter({}, {});
        showMessage(QStringLiteral("过滤条件设置有错误!\r") + e.text(), UiServices::Warning);
        dataSet.requery();
    }
    dataSet.setRowFilter({});
    dataSet.setPrefilter({}, {});
    if (!sort.isEmpty())
        DataSetSort::apply(dataSet, sort);
    return ok;
}

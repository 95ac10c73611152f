#include "grid/RecordFilter.h"

#include "grid/DataSetSort.h"
#include "platform/Gbk.h"
#include "platform/UiServices.h"

#include <QLocale>
#include <optional>

namespace {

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
        QDateTime a = record.toDateTime(), b = typed.toDateTime();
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
        return kind == K::Date ? QVariant(date) : QVariant(QDateTime(date, QTime(0, 0)));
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
        QString logic = first ? QStringLiteral("AND") : condition.logic.trimmed().toUpper();
        if (logic.isEmpty())
            logic = QStringLiteral("AND");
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

bool applyRecordFilter(db::DataSet &dataSet, const std::vector<FilterCondition> &conditions)
{
    const RecordFilter filter(conditions);
    const QString sort = DataSetSort::sortString(dataSet);
    dataSet.setRowFilter([filter](const std::vector<db::Field> &fields, const std::vector<QVariant> &record) {
        return filter.accepts(fields, record);
    });
    bool ok = true;
    try {
        dataSet.requery();
    } catch (const Error &e) {
        ok = false;
        dataSet.setRowFilter({});
        showMessage(QStringLiteral("过滤条件设置有错误!\r") + e.text(), UiServices::Warning);
        dataSet.requery();
    }
    dataSet.setRowFilter({});
    if (!sort.isEmpty())
        DataSetSort::apply(dataSet, sort);
    return ok;
}

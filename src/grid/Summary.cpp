/*
 * Computes a grid column's footer summary over a record set's rows and formats it for display.
 * computeOver holds the one loop, which compute uses either over every row through AllRows,
 * avoiding a list of indexes, or over a given row list. Each cell is read from the record set on
 * demand. Sum and Avg are accumulated as double, while Min and Max keep the original QVariant,
 * compared with DataSetSort::compareValues.
 */
#include "grid/Summary.h"

#include "grid/DataSetSort.h"
#include "platform/Values.h"

#include <QRegularExpression>

namespace Summary {

namespace {

// The field kinds that can be added up as numbers.
bool isSumKind(db::FieldKind k)
{
    using K = db::FieldKind;
    return k == K::SmallInt || k == K::Integer || k == K::Word || k == K::Float || k == K::Currency
        || k == K::Bcd || k == K::AutoInc || k == K::LargeInt;
}

double number(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<db::Currency>() ? v.value<db::Currency>().toDouble() : v.toDouble();
}

}  // namespace

// Count, None and any other kind fall to the default and are allowed for every field kind.
bool allowed(GridColumn::Summary kind, db::FieldKind field)
{
    using S = GridColumn::Summary;
    using K = db::FieldKind;
    switch (kind) {
    case S::Sum:
    case S::Avg: return isSumKind(field);
    case S::Min:
    case S::Max: return isSumKind(field) || field == K::Date || field == K::Time || field == K::DateTime;
    default: return true;
    }
}

template <class Rows>
QVariant computeOver(GridColumn::Summary kind, const db::RecordSet &records, int field, const Rows &rows)
{
    using S = GridColumn::Summary;
    // None or a field index of -1 gives an invalid result, which text() shows as empty.
    if (kind == S::None || field < 0)
        return {};
    int count = 0;
    double sum = 0;
    QVariant best;
    for (int r : rows) {
        // Rows outside the record set are skipped rather than failing, so a stale row list still
        // gives a result.
        if (r < 0 || r >= records.recordCount())
            continue;
        const QVariant v = records.value(r, field);
        if (!v.isValid() || v.isNull())
            continue;
        ++count;
        if (kind == S::Sum || kind == S::Avg)
            sum += number(v);
        else if (kind == S::Min || kind == S::Max) {
            // The first non-null value becomes best; on ties the earlier row is kept.
            const int order = best.isValid() ? DataSetSort::compareValues(v, best) : 0;
            if (!best.isValid() || (kind == S::Min ? order < 0 : order > 0))
                best = v;
        }
    }
    // With no values, Count gives 0 and Sum gives 0.0, but Avg, Min and Max stay invalid.
    switch (kind) {
    case S::Count: return count;
    case S::Sum: return sum;
    case S::Avg: return count ? QVariant(sum / count) : QVariant();
    default: return best;
    }
}

// The rows 0 .. n-1 without a list of them.
struct AllRows {
    int n;
    struct It {
        int r;
        int operator*() const { return r; }
        It &operator++() { ++r; return *this; }
        bool operator!=(const It &o) const { return r != o.r; }
    };
    It begin() const { return {0}; }
    It end() const { return {n}; }
};

QVariant compute(GridColumn::Summary kind, const db::RecordSet &records, int field)
{
    return computeOver(kind, records, field, AllRows{records.recordCount()});
}

QVariant compute(GridColumn::Summary kind, const db::RecordSet &records, int field, const std::vector<int> &rows)
{
    return computeOver(kind, records, field, rows);
}

QString text(GridColumn::Summary kind, const QVariant &value)
{
    using S = GridColumn::Summary;
    if (!value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<db::Currency>())
        return value.value<db::Currency>().toString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: return db::dateTimeSecondsText(value.toDateTime());
    case QMetaType::QDate: return db::dateText(value.toDate());
    case QMetaType::QTime: return db::timeSecondsText(value.toTime());
    default: break;
    }
    if (kind == S::Count)
        return QString::number(value.toInt());
    if (kind == S::Avg || value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    // Min and Max of integer fields keep their original type and reach this line.
    return value.toString();
}

}  // namespace Summary

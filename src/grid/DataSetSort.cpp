/*
 * Parses and formats sort strings, orders a record set's rows by one, and reads and writes the
 * sort dialog's list in a layout file. apply orders rows on the engine for a data set still
 * fetching, or else in memory through sortRows and compareValues, and records each outcome on the
 * record set through remember. sortString and reapply use holds to check those records against the
 * rows now held; reapply is for use after the rows are read again. readList and writeList share
 * the grid's sort-fields section, with three keys per field: _NO, _SORT and _SORTTYPE.
 */
#include "grid/DataSetSort.h"

#include "grid/LayoutFiles.h"
#include "platform/IniFile.h"
#include "platform/TextOrder.h"

#include <algorithm>
#include <cmath>

namespace DataSetSort {

namespace {

// These three names are Qt dynamic properties on the record set object, the only state shared by
// remember, holds, sortString and reapply.
const char *const kSortProperty = "sortString";
// The rows' readCount() when the sort string was applied, and whether the engine did it
// (then a re-read keeps the order: DataSet::requery reads in it again).
const char *const kSortReadProperty = "sortStringRead";
const char *const kSortOnEngineProperty = "sortStringOnEngine";

// Stores readCount() next to the string, so any later re-read, which changes readCount(), is
// detectable by holds. Every successful apply ends here, including the empty and no-matching-field
// cases.
void remember(db::RecordSet &records, const QString &sortString, bool onEngine)
{
    records.setProperty(kSortProperty, sortString);
    records.setProperty(kSortReadProperty, records.readCount());
    records.setProperty(kSortOnEngineProperty, onEngine);
}

// A record set never remembered has no property, whose toInt() is 0, so it holds only while
// readCount() is also 0. An engine-ordered DataSet keeps holding across re-reads as long as it
// still reads in engine order.
bool holds(const db::RecordSet &records)
{
    if (records.property(kSortReadProperty).toInt() == records.readCount())
        return true;
    auto *dataSet = qobject_cast<const db::DataSet *>(&records);
    return dataSet && records.property(kSortOnEngineProperty).toBool() && dataSet->readInEngineOrder();
}
const QString kDescending = QStringLiteral("降序");

}  // namespace

// Example: " [code] ,name desc" gives code ascending and name descending. Suffixes match in any
// case, but only after a space. At most one pair of enclosing brackets is removed, and parts left
// empty, such as "[]", are dropped.
QList<Key> parse(const QString &sortString)
{
    QList<Key> keys;
    for (QString part : sortString.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        Key key;
        if (part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            key.descending = true;
            part.chop(5);
        } else if (part.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            part.chop(4);
        }
        key.field = part.trimmed();
        if (key.field.startsWith(QLatin1Char('[')) && key.field.endsWith(QLatin1Char(']')))
            key.field = key.field.mid(1, key.field.size() - 2);
        if (!key.field.isEmpty())
            keys.append(key);
    }
    return keys;
}

// Adds no brackets, so a field whose name holds a comma or ends in " DESC" does not come back the
// same through parse.
QString format(const QList<Key> &keys)
{
    QStringList parts;
    for (const Key &key : keys)
        parts.append(key.descending ? key.field + QStringLiteral(" DESC") : key.field);
    return parts.join(QLatin1Char(','));
}

// The property may still hold a string while holds fails; that string is then hidden here, but
// reapply still uses it.
QString sortString(const db::RecordSet &records)
{
    return holds(records) ? records.property(kSortProperty).toString() : QString();
}

void reapply(db::RecordSet &records)
{
    const QString sort = records.property(kSortProperty).toString();
    if (!sort.isEmpty() && records.isOpen() && !holds(records))
        apply(records, sort);
}

// An invalid or null value sorts before any other: null against a value gives -1, a value against
// null 1, two nulls 0. Pairs QVariant::compare cannot order, such as differing types, fall back to
// comparing their text forms with textorder::compare.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool nullA = !a.isValid() || a.isNull();
    const bool nullB = !b.isValid() || b.isNull();
    if (nullA || nullB)
        return int(!nullA) - int(!nullB);
    if (a.metaType() == QMetaType::fromType<db::Currency>() && b.metaType() == a.metaType()) {
        auto x = a.value<db::Currency>().scaled(), y = b.value<db::Currency>().scaled();
        // Gives -1, 1 or 0.
        return x < y ? -1 : x > y;
    }
    if (a.metaType() == QMetaType::fromType<QString>() && b.metaType() == a.metaType())
        return textorder::compare(a.toString(), b.toString());
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return textorder::compare(a.toString(), b.toString());
}

bool apply(db::RecordSet &records, const QString &sortString, const tableexport::Progress &progress)
{
    // Also taken for strings holding only commas or "[]". A DataSet first tries engine ordering
    // with no keys; anything else goes back to read order.
    if (parse(sortString).isEmpty()) {
        // no order: the rows as the query gives them
        auto *dataSet = qobject_cast<db::DataSet *>(&records);
        if (!dataSet || !dataSet->orderOnEngine({}))
            records.restoreReadOrder();
        remember(records, QString(), false);
        return true;
    }
    // A query not read to its end is ordered by the engine, which does not need to read
    // every row first; the rows held are ordered here.
    if (auto *dataSet = qobject_cast<db::DataSet *>(&records); dataSet && dataSet->canFetchMore()) {
        std::vector<std::pair<QString, bool>> keys;
        for (const Key &key : parse(sortString))
            if (records.fieldIndex(key.field) >= 0)
                keys.emplace_back(key.field, key.descending);
        if (dataSet->orderOnEngine(keys)) {
            remember(records, sortString, true);
            return true;
        }
    }
    std::vector<std::pair<int, bool>> columns;
    for (const Key &key : parse(sortString))
        if (int c = records.fieldIndex(key.field); c >= 0)
            columns.emplace_back(c, key.descending);
    // No named field exists: the rows are untouched, yet the string is remembered as applied.
    if (columns.empty()) {
        remember(records, sortString, false);
        return true;
    }
    // A long sort reports its comparisons now and then (about n log2 n of them); told to
    // stop, it leaves the rows as they were.
    struct Cancelled {};
    // With n = fetchedCount() at 100000, expected is about 1.66 million comparisons, so the first
    // report, at 65536 comparisons, is about 39 of 1000. The maximum of 2 keeps the divisor above
    // zero. Reports stop at 999, so 1000 is never reported from here.
    const double expected = std::max(2.0, records.fetchedCount() * std::log2(std::max(2, records.fetchedCount())));
    qint64 compared = 0;
    const auto step = [&] {
        if (progress && ++compared % 65536 == 0
            && !progress(int(std::min(999.0, 1000.0 * double(compared) / expected)), 1000))
            throw Cancelled();
    };
    try {
        // A strict weak ordering: the first key that differs decides, a descending key inverts it,
        // and rows equal on every key compare false.
        records.sortRows([&](const std::vector<QVariant> &a, const std::vector<QVariant> &b) {
            step();
            for (const auto &[c, descending] : columns) {
                int order = compareValues(a[size_t(c)], b[size_t(c)]);
                if (order != 0)
                    return descending ? order > 0 : order < 0;
            }
            return false;
        });
    } catch (const Cancelled &) {
        // Returns without remember, so the earlier sort string stays recorded.
        return false;
    }
    remember(records, sortString, false);
    return true;
}

// c counts every column, skipped ones too, so a field with no stored _NO takes its 1-based
// position among all columns. A missing _SORT reads as 0 and a missing _SORTTYPE as empty.
std::vector<ListRow> readList(const QString &layoutFile, const QString &gridName,
                              const std::vector<std::pair<QString, QString>> &columns,
                              const db::RecordSet &records)
{
    const IniText ini = IniFile(layoutFile).load();
    const QString section = LayoutFiles::sortFieldsSection(gridName);
    std::vector<ListRow> rows;
    int c = 0;
    for (const auto &[field, caption] : columns) {
        ++c;
        if (field.isEmpty() || records.fieldIndex(field) < 0)
            continue;
        ListRow row;
        bool ok = false;
        row.no = ini.readString(section, field + QStringLiteral("_NO")).toInt(&ok);
        if (!ok)
            row.no = c;
        row.sort = ini.readString(section, field + QStringLiteral("_SORT")).toInt();
        row.sortType = ini.readString(section, field + QStringLiteral("_SORTTYPE"));
        row.fieldName = field;
        row.displayName = caption;
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ListRow &a, const ListRow &b) { return a.no < b.no; });
    return rows;
}

// Taken by value, so the caller's list keeps its order. Example: {no 2, price, sort 1, descending}
// and {no 1, code, sort 1, ""} give "code,price DESC". Any sortType other than kDescending counts
// as ascending.
QString sortStringOf(std::vector<ListRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ListRow &a, const ListRow &b) { return a.no < b.no; });
    QString sort;
    for (const ListRow &row : rows)
        if (row.sort == 1)
            sort += row.fieldName + (row.sortType == kDescending ? QStringLiteral(" DESC,") : QStringLiteral(","));
    if (!sort.isEmpty())
        sort.chop(1);
    return sort;
}

// One load and one save. Keys of fields not in rows are left in the section as they were. The
// returned string comes from the same no-ordered rows.
QString writeList(const QString &layoutFile, const QString &gridName, const QString &previousSort,
                  const std::vector<ListRow> &rows)
{
    IniFile ini(layoutFile);
    IniText text = ini.loadForUpdate();
    const QString section = LayoutFiles::sortFieldsSection(gridName);
    text.writeString(section, QStringLiteral("DefaultSort"), previousSort);
    std::vector<ListRow> ordered = rows;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ListRow &a, const ListRow &b) { return a.no < b.no; });
    for (const ListRow &row : ordered) {
        text.writeString(section, row.fieldName + QStringLiteral("_NO"), QString::number(row.no));
        text.writeString(section, row.fieldName + QStringLiteral("_SORT"), QString::number(row.sort));
        text.writeString(section, row.fieldName + QStringLiteral("_SORTTYPE"), row.sortType);
    }
    ini.save(text);
    return sortStringOf(ordered);
}

}  // namespace DataSetSort

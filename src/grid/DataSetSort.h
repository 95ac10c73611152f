#pragma once

#include "platform/RecordSet.h"
#include "platform/TableExport.h"

#include <QList>
#include <QString>
#include <vector>

// The order of a data set as text, the "sort string": field names separated by ",",
// each optionally followed by " DESC" ("code,name DESC"). The empty string means no
// ordering. A data set keeps the sort string last applied to it.
namespace DataSetSort {

struct Key {
    QString field;
    bool descending = false;
    friend bool operator==(const Key &, const Key &) = default;
};

QList<Key> parse(const QString &sortString);
QString format(const QList<Key> &keys);

// The sort string last applied to the record set; empty when none was, or when the rows
// were read again since in another order.
QString sortString(const db::RecordSet &records);
// After the rows were read again: applies the sort string last applied once more, unless
// the rows came in its order.
void reapply(db::RecordSet &records);
// Orders the rows the record set holds by the sort string, without reading them again
// (the current row stays on its record). Names the record set does not have are passed
// over. The empty string puts the rows back in the order the query gives them.
// A data set that has not read all its rows yet is re-read in that order from the engine
// where it can be (DataSet::orderOnEngine; the first row is then current).
// A long sort in memory calls progress now and then; false when it returns false (the
// rows then stay as they were).
bool apply(db::RecordSet &records, const QString &sortString, const tableexport::Progress &progress = {});

// Orders rows as the sort string does: numbers numerically, dates chronologically, texts
// in the users' order (textorder::compare: Chinese by pinyin); NULL first.
int compareValues(const QVariant &a, const QVariant &b);

// One row of the sort dialog's list.
struct ListRow {
    int no = 0;              // position in the sort order
    int sort = 0;            // 1 = the field takes part
    QString fieldName;
    QString displayName;
    QString sortType;        // "", "升序" or "降序"
};

// The sort list of a grid's columns, as kept in the grid's "_SortFields" section of the
// layout file. columns are (field name, caption) pairs in column order; fields missing
// from the record set are skipped.
std::vector<ListRow> readList(const QString &layoutFile, const QString &gridName,
                              const std::vector<std::pair<QString, QString>> &columns,
                              const db::RecordSet &records);
// The sort string of a list: the ticked rows in 序号 order (equal numbers keep list order).
QString sortStringOf(std::vector<ListRow> rows);
// Confirms a sort: keeps the order in effect before under "DefaultSort", writes every
// row's keys, and returns the new sort string. Throws Error when the file cannot be written.
QString writeList(const QString &layoutFile, const QString &gridName, const QString &previousSort,
                  const std::vector<ListRow> &rows);

}  // namespace DataSetSort

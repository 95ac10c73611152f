#pragma once

#include "grid/GridColumn.h"
#include "platform/RecordSet.h"

#include <QString>
#include <QVariant>
#include <vector>

// Footer summaries of a grid column: Sum and Avg for numbers, Min and Max also for
// dates and times, Count for every kind. NULLs are passed over (Count counts values).
namespace Summary {

bool allowed(GridColumn::Summary kind, db::FieldKind field);
// The summary of one column of the record set's rows; invalid for None or no value.
QVariant compute(GridColumn::Summary kind, const db::RecordSet &records, int field);
// The same over some of the rows (a group's).
QVariant compute(GridColumn::Summary kind, const db::RecordSet &records, int field, const std::vector<int> &rows);
// As the footer shows it.
QString text(GridColumn::Summary kind, const QVariant &value);

}  // namespace Summary

#pragma once

#include "platform/RecordSet.h"

#include <QString>

// Re-runs the data set's query (or opens it), then moves to the first row whose field
// begins with value, compared as the business databases compare text (without regard
// to letter case). When no row matches, the cursor stays on the first row.
void reopenAndLocate(const QString &field, const QString &value, db::DataSet &dataSet);

// For the moment after the current row was deleted in the database: re-runs the query
// and puts the cursor on the row that followed the deleted one, or on the new last row
// when the last one was deleted. True when the cursor was put back by position.
bool requeryAfterDelete(db::DataSet &dataSet);

#include "core/DataSetUtils.h"

void reopenAndLocate(const QString &field, const QString &value, db::DataSet &dataSet)
{
    if (dataSet.isOpen())
        dataSet.requery();
    else
        dataSet.open();
    // The business databases (Jet, SQL Server) compare text without regard to letter case.
    dataSet.locate(field, value, true);
}

bool requeryAfterDelete(db::DataSet &dataSet)
{
    if (!dataSet.isOpen())
        return false;
    if (!dataSet.hasRow(1)) {  // one row at most (reads no further than needed)
        dataSet.requery();
        return false;
    }
    int position = dataSet.recNo();
    dataSet.next();
    if (dataSet.eof()) {  // the deleted row was the last
        dataSet.setRecNo(position);
        dataSet.prior();
        position = dataSet.recNo();
    }
    dataSet.requery();
    if (!dataSet.hasRow(1)) {
        dataSet.first();
        return false;
    }
    if (position >= 0 && dataSet.hasRow(position)) {
        dataSet.setRecNo(position);
        return true;
    }
    dataSet.first();
    return false;
}

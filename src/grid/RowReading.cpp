#include "grid/RowReading.h"

#include <QPointer>
#include <QScopeGuard>

namespace RowReading {

bool readAll(db::RecordSet &records, const tableexport::Progress &progress)
{
    // One pass through the rest of the query, not a page statement per chunk.
    QPointer<db::DataSet> query = qobject_cast<db::DataSet *>(&records);
    if (query)
        query->beginLongRead();
    const auto end = qScopeGuard([&] {
        if (query)
            query->endLongRead();
    });
    while (records.isOpen() && records.canFetchMore()) {
        if (progress && !progress(records.fetchedCount(), -1))
            return false;
        if (records.fetchMore(kChunk) == 0)
            break;
    }
    return true;
}

}  // namespace RowReading

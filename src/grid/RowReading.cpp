#include "grid/RowReading.h"

namespace RowReading {

bool readAll(db::RecordSet &records, const tableexport::Progress &progress)
{
    while (records.isOpen() && records.canFetchMore()) {
        if (progress && !progress(records.fetchedCount(), -1))
            return false;
        if (records.fetchMore(kChunk) == 0)
            break;
    }
    return true;
}

}  // namespace RowReading

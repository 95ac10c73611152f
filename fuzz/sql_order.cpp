// The reader of a query's own ORDER BY (the queries typed into the SQL tools reach it
// when their grid is sorted): any text gives an order or none. Where it gives one, the
// text before ORDER BY is a start of the input.
#include "platform/SqlOrder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto own = db::sqlorder::ownOrder(sql)) {
        if (own->terms.empty() || !sql.startsWith(own->before))
            std::abort();
    }
    return 0;
}

// The report template reader: any bytes either give a template whose page holds at
// least one detail band, or an Error saying what is wrong.
#include "grid/ReportTemplate.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const ReportTemplate t = ReportTemplate::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        if (t.recordsPerPage() < 1 || t.detail.height <= 0 || t.bodyHeight() < t.detail.height)
            std::abort();
    } catch (const Error &) {
    }
    return 0;
}

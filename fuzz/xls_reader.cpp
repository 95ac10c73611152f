// The workbook reader must turn any input into sheets or an Error, nothing else.
#include "platform/Error.h"
#include "platform/XlsReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const XlsReader reader(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)),
                               QStringLiteral("fuzz.xls"));
        qsizetype cells = 0;
        for (int s = 0; s < reader.sheetCount(); ++s)
            for (const XlsReader::Cell &cell : reader.cells(s))
                cells += cell.value.isValid();
        (void)cells;
    } catch (const Error &) {
    }
    return 0;
}

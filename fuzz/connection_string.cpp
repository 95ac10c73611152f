// The connection-string parser: any text gives settings or an Error.
#include "platform/ConnectionString.h"
#include "platform/Error.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const connstr::Settings settings =
            connstr::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const auto &item : settings.items())
            (void)settings.value(item.first);
    } catch (const Error &) {
    }
    return 0;
}

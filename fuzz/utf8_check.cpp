// The UTF-8 check of texts read from a chosen file: any bytes give Qt's own answer.
#include "platform/Utf8Text.h"

#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);
    if (db::isValidUtf8(text, qsizetype(size)) != QByteArrayView(text, qsizetype(size)).isValidUtf8())
        std::abort();
    return 0;
}

// The settings-file reader: any bytes parse; reading every key and writing the text back
// may only fail with an Error.
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        IniText text = IniText::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const QString &section : text.sections())
            for (const QString &key : text.keys(section))
                (void)text.readString(section, key);
        (void)text.toBytes();
        text.writeString(QStringLiteral("Account"), QStringLiteral("Name"), QStringLiteral("帐套"));
        (void)text.toBytes();
    } catch (const Error &) {
    }
    return 0;
}

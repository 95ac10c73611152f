// libFuzzer target for the Paradox reader: the input is the .db file.

#include "platform/Error.h"
#include "platform/TableReader.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/px-fuzz-") + QString::number(getpid());
        QDir().mkpath(d);
        return d;
    }();
    const QString table = dir + QStringLiteral("/t.db");
    {
        QFile f(table);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        auto reader = tablefile::openParadox(table, tablefile::CodePage::Gbk);
        int rows = 0;
        while (reader->next() && rows++ < 100000)
            for (size_t i = 0; i < reader->fields().size(); ++i)
                reader->value(int(i));
    } catch (const Error &) {
    }
    return 0;
}

// libFuzzer target for the Paradox reader. The input is a table and its .mb file: the
// first four bytes give the length of the table part, the rest after it is the .mb file
// (none when the rest is empty).

#include "platform/Error.h"
#include "platform/TableReader.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
}

const QString &folder()
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/px-fuzz-") + QString::number(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t tableSize;
    std::memcpy(&tableSize, data, 4);
    tableSize = uint32_t(std::min<size_t>(tableSize, size - 4));
    const QString table = folder() + QStringLiteral("/t.db");
    const QString blobs = folder() + QStringLiteral("/t.mb");
    writeFile(table, data + 4, tableSize);
    if (size - 4 - tableSize > 0)
        writeFile(blobs, data + 4 + tableSize, size - 4 - tableSize);
    else
        QFile::remove(blobs);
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

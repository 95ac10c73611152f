// libFuzzer target for the dBase reader. The input is a table and its memo file: the
// first four bytes give the length of the table part, the rest after it is the memo.

#include "platform/Error.h"
#include "platform/TableReader.h"

#include <QDir>
#include <QFile>
#include <QString>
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
        const QString d = QDir::tempPath() + QStringLiteral("/dbf-fuzz-") + QString::number(getpid());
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
    const QString table = folder() + QStringLiteral("/t.dbf");
    writeFile(table, data + 4, tableSize);
    writeFile(folder() + QStringLiteral("/t.fpt"), data + 4 + tableSize, size - 4 - tableSize);
    writeFile(folder() + QStringLiteral("/t.dbt"), data + 4 + tableSize, size - 4 - tableSize);
    for (auto page : {tablefile::CodePage::Gbk, tablefile::CodePage::Utf8}) {
        try {
            auto reader = tablefile::openDbf(table, page);
            int rows = 0;
            while (reader->next() && rows++ < 100000)
                for (size_t i = 0; i < reader->fields().size(); ++i)
                    reader->value(int(i));
        } catch (const Error &) {
        }
    }
    return 0;
}

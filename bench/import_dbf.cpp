// Times the import wizard's import of a large dBase table against reading the same file
// alone with the reader. The table (codes, GBK names, numbers, dates, a logical) is
// written here. Usage: bench_import_dbf [rows]   (default 200 000)

#include "BenchUi.h"
#include "dbtools/ImportWizard.h"
#include "platform/Gbk.h"
#include "platform/TableReader.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Writes v little-endian: 0x0123 at position at becomes bytes 0x23, 0x01.
void put16(QByteArray &b, int at, int v) { b[at] = char(v & 0xFF); b[at + 1] = char((v >> 8) & 0xFF); }
void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A dBase III table: code C(10), name C(30), qty N(8,0), price N(12,2), born D, ok L.
void writeTable(const QString &path, int rows)
{
    struct F { const char *name; char type; int length; int decimals; };
    const F fields[] = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'N', 8, 0},
                        {"PRICE", 'N', 12, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    const int count = int(std::size(fields));
    // 32 header bytes, one 32-byte descriptor per field and a terminator byte: 32 + 6 × 32 + 1 =
    // 225.
    const int headerLength = 32 + 32 * count + 1;
    // Starts at 1 for the deletion flag byte; 10+30+8+12+8+1 then gives 70.
    int recordLength = 1;
    for (const F &f : fields)
        recordLength += f.length;
    QByteArray head(headerLength, '\0');
    // 0x03 marks a dBase III file without memo; bytes 1 to 3 are the last-update field.
    head[0] = 0x03;
    head[1] = 124; head[2] = 12; head[3] = 16;
    // Record count at offset 4, header length at 8 and record length at 10, all little-endian.
    put32(head, 4, quint32(rows));
    put16(head, 8, headerLength);
    put16(head, 10, recordLength);
    head[29] = 0x4D;  // GBK
    for (int i = 0; i < count; ++i) {
        // Descriptor i starts at 32 + 32 × i; the name takes at most 10 bytes, and the zero-filled
        // header leaves its terminator in place. The type is at byte 11, the length at 16 and the
        // decimals at 17.
        char *d = head.data() + 32 + 32 * i;
        std::strncpy(d, fields[i].name, 10);
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
        d[17] = char(fields[i].decimals);
    }
    // 0x0D ends the descriptor array in the header's last byte, 224.
    head[headerLength - 1] = 0x0D;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(head);
    // Encoded once outside the loop; its GBK bytes plus up to three digits fit the 30-byte field.
    const QByteArray name = gbk::encode(QStringLiteral("摩托车配件"));
    QByteArray block;
    for (int r = 0; r < rows; ++r) {
        // Space-filled, so byte 0 reads as not deleted. Field offsets 1, 11, 41, 49, 61 and 69 are
        // the running sums of the field lengths.
        QByteArray rec(recordLength, ' ');
        const QByteArray code = "G" + QByteArray::number(r);
        std::memcpy(rec.data() + 1, code.constData(), size_t(code.size()));
        const QByteArray n = name + QByteArray::number(r % 1000);
        std::memcpy(rec.data() + 11, n.constData(), size_t(n.size()));
        // Numbers are right-justified in their field width; row 7 has the price 1.75, padded to 12
        // bytes.
        const QByteArray qty = QByteArray::number(r % 5000).rightJustified(8, ' ');
        std::memcpy(rec.data() + 41, qty.constData(), 8);
        const QByteArray price = QByteArray::number(r * 0.25, 'f', 2).rightJustified(12, ' ');
        std::memcpy(rec.data() + 49, price.constData(), 12);
        std::memcpy(rec.data() + 61, "20240305", 8);
        // The logical field is 'T' on odd rows and 'F' on even ones.
        rec[69] = (r % 2) ? 'T' : 'F';
        block += rec;
        // Flushes whenever the block passes 1 MiB, so memory stays bounded however many rows there
        // are.
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    // 0x1A is the end-of-file marker after the last record.
    block += '\x1A';
    file.write(block);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchUi quiet;
    setUi(&quiet);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("goods.dbf"));
    writeTable(path, rows);

    // The reader alone: every value of every record.
    QElapsedTimer timer;
    timer.start();
    // Counts valid values, not records, so it is at most 6 × rows.
    qint64 seen = 0;
    {
        // The inner scope destroys the reader before readMs is taken, so closing it is part of the
        // read time.
        auto reader = tablefile::openDbf(path);
        while (reader->next()) {
            for (size_t i = 0; i < reader->fields().size(); ++i)
                if (reader->value(int(i)).isValid())
                    ++seen;
        }
    }
    const qint64 readMs = timer.elapsed();

    // The wizard's import into a destination with the same columns.
    db::MemTable dest;
    // The destination columns follow the dBase fields in order, with the same text lengths of 10
    // and 30.
    dest.setFields({{"code", db::FieldKind::WideText, 10},
                    {"name", db::FieldKind::WideText, 30},
                    {"qty", db::FieldKind::Integer, 0},
                    {"price", db::FieldKind::Float, 0},
                    {"born", db::FieldKind::Date, 0},
                    {"ok", db::FieldKind::Boolean, 0}});
    dbtools::ImportWizard wizard;
    wizard.setDestination(&dest, {"编号", "名称", "数量", "价格", "日期", "有效"});
    wizard.keyFields() = QStringList{"code"};
    wizard.format = dbtools::SourceFormat::Dbase;
    wizard.fileName = path;
    // The file check, the mapping and the import are all inside the timed span; if the check
    // fails, the program exits with 1 and prints nothing.
    timer.restart();
    if (!wizard.checkFile())
        return 1;
    wizard.buildMapping();
    wizard.runImport(nullptr);
    const qint64 importMs = timer.elapsed();

    std::printf("rows %d, values read %lld\n", rows, (long long)seen);
    // The rates divide the table's row count, not the number of values seen.
    std::printf("%-28s %7lld ms %10.0f rows/s\n", "reader alone", (long long)readMs,
                readMs ? rows * 1000.0 / double(readMs) : 0.0);
    std::printf("%-28s %7lld ms %10.0f rows/s  (%d rows in the result)\n", "import through the wizard",
                (long long)importMs, importMs ? rows * 1000.0 / double(importMs) : 0.0, wizard.result().recordCount());
    std::printf("ratio import / reader: %.2f\n", importMs ? double(readMs) / double(importMs) : 0.0);
    // Clears the services pointer while quiet still exists; quiet is destroyed when main returns.
    setUi(nullptr);
    return 0;
}

/*
 * Writes a table's rows as a dBase III file. begin builds one descriptor per column, scanning
 * every row to size the text fields, and writes the header. record then lays out each row at those
 * fixed widths, and end appends the end-of-file byte. Because the header carries the record count
 * and text widths come from a full scan, the writer cannot stream. record relies on the m_fields
 * that begin fills in.
 */
#include "platform/TableExportWriter.h"

#include "platform/Values.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <vector>
#include <cmath>

namespace tableexport::detail {

namespace {

// dBase III: C (text), N (numbers), D (dates), L (booleans). Date-times and times are
// kept whole as text. Field names are cut to ten ASCII characters and made unique.
class DbfWriter : public Writer {
public:
    using Writer::Writer;

protected:
    bool streams() const override { return false; }  // the header holds the record count

    // One field descriptor as written to the header; width and decimals each fit in a single
    // header byte.
    struct DbfField {
        QByteArray name;
        char type = 'C';
        int width = 1;
        int decimals = 0;
    };

    void begin() override
    {
        const int total = source.rowCount();
        QList<QByteArray> used;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column &column = columns[c];
            DbfField f;
            QByteArray name = column.name.toUpper().toLatin1();
            static const QRegularExpression plain(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
            // A name that is not a plain uppercase ASCII identifier, or that loses characters when
            // turned to Latin-1, becomes FIELD plus the one-based column number: a third column
            // named 名称 becomes FIELD3.
            if (!plain.match(QString::fromLatin1(name)).hasMatch() || column.name.toUpper() != QString::fromLatin1(name))
                name = "FIELD" + QByteArray::number(int(c) + 1);
            name = name.left(10);
            // Duplicates left by the ten-character cut get a numbered suffix that still fits in
            // ten bytes: a second CUSTOMER_N keeps eight characters and becomes CUSTOMER_1.
            for (int n = 1; used.contains(name); ++n)
                name = name.left(10 - QByteArray::number(n).size() - 1) + '_' + QByteArray::number(n);
            used.append(name);
            f.name = name;
            using K = db::FieldKind;
            if (db::isIntegerKind(column.kind)) {
                f.type = 'N';
                f.width = column.kind == K::LargeInt ? 20 : 11;
            } else if (column.kind == K::Float || column.kind == K::Bcd || column.kind == K::Currency) {
                f.type = 'N';
                f.width = 20;
                f.decimals = 4;
            } else if (column.kind == K::Date) {
                f.type = 'D';
                f.width = 8;
            } else if (column.kind == K::Boolean) {
                f.type = 'L';
                f.width = 1;
            } else {
                f.type = 'C';
                int width = 1;
                // The text width is the longest encoded value over all rows, at least 1 and capped
                // at 254 bytes; longer values are cut in record.
                for (int row = 0; row < total; ++row)
                    width = std::max(width, int(encode(cText(row, int(c))).size()));
                f.width = std::min(width, 254);
            }
            m_fields.push_back(f);
        }
        // The header is 32 bytes, plus 32 per field, plus the 0x0D terminator; each record adds a
        // leading deletion flag byte. Three fields of widths 11, 20 and 8 give a 129-byte header
        // and 40-byte records.
        const int headerSize = 32 + 32 * int(m_fields.size()) + 1;
        int recordSize = 1;
        for (const DbfField &f : m_fields)
            recordSize += f.width;
        QByteArray header(32, '\0');
        const QDate today = QDate::currentDate();
        header[0] = 0x03;
        // The last-update date is stored as years since 1900, month and day, one byte each.
        header[1] = char(today.year() - 1900);
        header[2] = char(today.month());
        header[3] = char(today.day());
        // Record count, header length and record length are little-endian at offsets 4, 8 and 10.
        putLe(header, 4, quint32(total), 4);
        putLe(header, 8, quint32(headerSize), 2);
        putLe(header, 10, quint32(recordSize), 2);
        header[29] = options.gbk ? char(0x7A) : char(0);  // code page 936
        for (const DbfField &f : m_fields) {
            QByteArray d(32, '\0');
            for (int i = 0; i < f.name.size(); ++i)
                d[i] = f.name[i];
            d[11] = f.type;
            d[16] = char(f.width);
            d[17] = char(f.decimals);
            header += d;
        }
        header += char(0x0D);
        put(header);
    }
    void record(int row) override
    {
        // A blank first byte marks the record as not deleted.
        QByteArray rec(1, ' ');
        for (size_t c = 0; c < m_fields.size(); ++c) {
            const DbfField &f = m_fields[c];
            const QVariant value = source.value(row, int(c));
            QByteArray cell;
            if (isNull(value)) {
                // A null fills the field with spaces, except in a logical field, which takes ? as
                // unknown.
                cell = QByteArray(f.width, ' ');
                if (f.type == 'L')
                    cell = "?";
            } else if (f.type == 'N') {
                double number = value.metaType() == QMetaType::fromType<db::Currency>()
                                    ? value.value<db::Currency>().toDouble()
                                    : value.toDouble();
                // Fields with decimals format the double with four places; integer fields use the
                // whole value. A value wider than the field becomes all asterisks, and numbers are
                // right-aligned: 3.14159 becomes 3.1416 after 14 spaces in a 20-wide field.
                cell = f.decimals ? QByteArray::number(number, 'f', f.decimals)
                                  : QByteArray::number(value.toLongLong());
                if (cell.size() > f.width)
                    cell = QByteArray(f.width, '*');
                cell = QByteArray(f.width - cell.size(), ' ') + cell;
            } else if (f.type == 'D') {
                cell = value.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
            } else if (f.type == 'L') {
                cell = value.toBool() ? "T" : "F";
            } else {
                cell = encode(cText(row, int(c)));
                cell = cutTo(cell, f.width);
                // Text is cut to the field width and padded with spaces on the right.
                cell += QByteArray(f.width - cell.size(), ' ');
            }
            rec += cell;
        }
        put(rec);
    }
    void end() override { put(QByteArray(1, char(0x1A))); }

private:
    // Date-times and times are written with their seconds; other values use the writer's text.
    QString cText(int row, int column)
    {
        const QVariant value = source.value(row, column);
        if (isNull(value))
            return {};
        if (value.typeId() == QMetaType::QDateTime)
            return db::dateTimeSecondsText(value.toDateTime());
        if (value.typeId() == QMetaType::QTime)
            return db::timeSecondsText(value.toTime());
        return text(row, column);
    }
    // Cuts to a width without splitting a double-byte character.
    QByteArray cutTo(const QByteArray &bytes, int width) const
    {
        if (bytes.size() <= width)
            return bytes;
        if (!options.gbk)
            return QString::fromUtf8(bytes.left(width)).toUtf8().left(width);  // may drop a partial character
        // In GBK a byte of 0x81 or more starts a two-byte character, so the cut stops before a
        // pair that would cross the width: with width 4 and bytes A followed by two such pairs,
        // three bytes are kept.
        int i = 0;
        while (i < width) {
            int step = (uchar(bytes[i]) >= 0x81 && i + 1 < bytes.size()) ? 2 : 1;
            if (i + step > width)
                break;
            i += step;
        }
        return bytes.left(i);
    }
    // Writes the low size bytes of value, least significant first.
    static void putLe(QByteArray &bytes, int at, quint32 value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
    std::vector<DbfField> m_fields;
};

}  // namespace

bool writeDbf(Source &records, QIODevice &out, const Options &options, const Progress &progress)
{
    return DbfWriter(records, out, options, progress).run();
}

}  // namespace tableexport::detail

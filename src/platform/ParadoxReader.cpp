// Paradox tables (.db) through pxlib. Texts come out of pxlib as the file's bytes and are
// decoded here by the header's code page, so a table that names none can be read with
// the code page the user chose. The header is checked before pxlib sees the file.
// Memo and blob values are read from the .mb file here, never through pxlib: its blob
// file code overruns its own stack while it opens any .mb file.

#include "platform/CodePageDecoder.h"
#include "platform/DateTimes.h"
#include "platform/TableReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#ifdef CONSOLE_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace tablefile {

#ifdef CONSOLE_HAVE_PXLIB

namespace {

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

// pxlib reports problems through this handler; the reader turns them into Error.
void recordError(pxdoc_t *, int, const char *message, void *data)
{
    auto *text = static_cast<QString *>(data);
    if (text->isEmpty())
        *text = QString::fromUtf8(message).trimmed();
}

QByteArray codePageOf(int dosCodePage)
{
    switch (dosCodePage) {
    case 0: return {};
    case 936: return "GBK";
    case 950: return "BIG5";
    case 1252: return "CP1252";
    case 65001: return "UTF-8";
    default: return "CP" + QByteArray::number(dosCodePage);
    }
}

// The width of a number, date or time field: pxlib copies the field's bytes into a
// variable of that size.
int fixedWidth(int type)
{
    switch (type) {
    case pxfLogical: return 1;
    case pxfShort: return 2;
    case pxfDate: case pxfLong: case pxfAutoInc: case pxfTime: return 4;
    case pxfCurrency: case pxfNumber: case pxfTimestamp: return 8;
    case pxfBCD: return 17;
    default: return 0;
    }
}

// The .mb file of a table: the memo and blob values longer than the part a record keeps.
// It is made of 4 KB blocks, a header block first. A value lies alone in a run of blocks
// (type 2: type, block count, length and modification number, 9 bytes; 17 for graphics,
// whose length counts 8 more bytes before the data), or with others in one block (type
// 3), whose table of 64 entries of 5 bytes after a 12-byte head gives each value's start
// and length in 16-byte units and the length's last 16ths. Every place and length is
// checked against the file before anything is read or allocated.
class BlobFile {
public:
    BlobFile(const QString &path, const QString &table)
        : m_file(path), m_table(table)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("备注文件“%1”无法打开: %2").arg(shown(), m_file.errorString()));
        m_size = m_file.size();
        const QByteArray head = m_file.read(1);
        if (head.size() != 1 || head[0] != 0)
            fail(QStringLiteral("备注文件“%1”不是Paradox的备注文件").arg(shown()));
    }

    // The value that the last 10 bytes of a field point to: pointer (the block's offset,
    // its low byte the entry in a block of type 3), the value's length. where names the
    // record and field in messages.
    QByteArray read(quint32 pointer, quint32 length, bool graphic, const QString &where)
    {
        const qint64 offset = pointer & 0xFFFFFF00u;
        const int index = int(pointer & 0xFF);
        const QByteArray head = readAt(offset, 3);
        if (offset == 0 || head.size() != 3)
            damaged(where, QStringLiteral("位置%1在文件之外").arg(offset));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        const int extra = graphic ? 8 : 0;
        if (length < quint32(extra))
            damaged(where, QStringLiteral("长度%1无效").arg(length));
        if (h[0] == 2) {
            if (index != 0xFF)
                damaged(where, QStringLiteral("序号%1与单独的备注块不符").arg(index));
            const QByteArray block = readAt(offset, 9);
            if (block.size() != 9)
                damaged(where, QStringLiteral("不完整"));
            const quint32 stored = le32(reinterpret_cast<const uchar *>(block.constData()) + 3);
            if (stored != length)
                damaged(where, QStringLiteral("长度%1与备注块中的长度%2不符").arg(length).arg(stored));
            const qint64 start = offset + 9 + extra;
            if (9 + qint64(length) > qint64(le16(h + 1)) * 4096)
                damaged(where, QStringLiteral("长度%1超出备注块").arg(length));
            return readData(start, length - extra, where);
        }
        if (h[0] == 3) {
            if (index >= 64)
                damaged(where, QStringLiteral("序号%1无效").arg(index));
            const QByteArray entry = readAt(offset + 12 + index * 5, 5);
            if (entry.size() != 5)
                damaged(where, QStringLiteral("不完整"));
            const auto *e = reinterpret_cast<const uchar *>(entry.constData());
            if (e[0] == 0 || e[1] == 0)
                damaged(where, QStringLiteral("序号%1的位置为空").arg(index));
            const quint32 stored = quint32(e[1] - 1) * 16 + e[4];
            if (stored != length)
                damaged(where, QStringLiteral("长度%1与备注块中的长度%2不符").arg(length).arg(stored));
            if (e[0] * 16 + qint64(length) > 4096)
                damaged(where, QStringLiteral("长度%1超出备注块").arg(length));
            return readData(offset + e[0] * 16 + extra, length - extra, where);
        }
        damaged(where, QStringLiteral("位置%1是类型为%2的块，不是备注块").arg(offset).arg(h[0]));
    }

private:
    QString shown() const { return QDir::toNativeSeparators(m_file.fileName()); }
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(QStringLiteral("Paradox文件“%1”已损坏: %2").arg(m_table, what));
    }
    [[noreturn]] void damaged(const QString &where, const QString &what) const
    {
        fail(QStringLiteral("备注文件“%1”中%2的备注%3").arg(shown(), where, what));
    }

    QByteArray readAt(qint64 offset, qint64 count)
    {
        if (offset < 0 || offset + count > m_size || !m_file.seek(offset))
            return {};
        return m_file.read(count);
    }

    QByteArray readData(qint64 start, quint32 count, const QString &where)
    {
        const QByteArray data = readAt(start, count);
        if (data.size() != qsizetype(count))
            damaged(where, QStringLiteral("不完整(文件在%1个字节处结束)").arg(m_size));
        return data;
    }

    QFile m_file;
    QString m_table;
    qint64 m_size = 0;
};

class ParadoxReader : public TableReader {
public:
    ParadoxReader(const QString &path, CodePage fallback)
        : m_path(path)
    {
        if (!QFileInfo(path).isFile())
            throw Error(QStringLiteral("Paradox文件“%1”不存在").arg(shown()));
        checkHeader();
        PX_boot();
        m_doc = PX_new3(recordError, nullptr, nullptr, nullptr, &m_error);
        if (!m_doc)
            fail(QStringLiteral("内存不足"));
        if (PX_open_file(m_doc, QFile::encodeName(path).constData()) < 0)
            fail(m_error.isEmpty() ? QStringLiteral("文件头无效") : m_error);
        pxhead_t *head = m_doc->px_head;
        if (!head || head->px_numfields <= 0 || head->px_recordsize <= 0)
            fail(QStringLiteral("文件头无效"));

        QByteArray page = codePageOf(head->px_doscodepage);
        try {
            m_decoder = std::make_unique<CodePageDecoder>(page.isEmpty() ? iconvName(fallback) : page);
        } catch (const Error &) {
            m_decoder = std::make_unique<CodePageDecoder>(iconvName(fallback));
        }

        int offset = 0;
        bool hasBlob = false;
        for (int i = 0; i < head->px_numfields; ++i) {
            pxfield_t *f = PX_get_field(m_doc, i);
            if (!f)
                fail(QStringLiteral("第%1个字段说明无效").arg(i + 1));
            Column c;
            c.type = uchar(f->px_ftype);
            c.length = f->px_flen;
            c.decimals = f->px_fdc;
            c.offset = offset;
            c.field.name = f->px_fname ? m_decoder->decode(f->px_fname, int(qstrnlen(f->px_fname, 256))) : QString();
            if (c.length <= 0 || offset + c.length > head->px_recordsize)
                fail(QStringLiteral("字段%1的宽度%2无效").arg(c.field.name).arg(c.length));
            offset += c.length;
            switch (c.type) {
            case pxfAlpha: c.field.kind = db::FieldKind::FixedText; c.field.size = c.length; break;
            case pxfDate: c.field.kind = db::FieldKind::Date; break;
            case pxfShort: c.field.kind = db::FieldKind::SmallInt; break;
            case pxfLong: c.field.kind = db::FieldKind::Integer; break;
            case pxfAutoInc: c.field.kind = db::FieldKind::AutoInc; break;
            case pxfCurrency: c.field.kind = db::FieldKind::Currency; break;
            case pxfNumber: c.field.kind = db::FieldKind::Float; break;
            case pxfLogical: c.field.kind = db::FieldKind::Boolean; break;
            case pxfTime: c.field.kind = db::FieldKind::Time; break;
            case pxfTimestamp: c.field.kind = db::FieldKind::DateTime; break;
            case pxfBCD:
                // The header's width byte holds the decimals; the value takes 17 bytes.
                c.field.kind = db::FieldKind::Bcd;
                if (c.decimals < 0 || c.decimals > 32)
                    fail(QStringLiteral("字段%1的小数位数%2无效").arg(c.field.name).arg(c.decimals));
                break;
            case pxfBytes: c.field.kind = db::FieldKind::Bytes; c.field.size = c.length; break;
            case pxfMemoBLOb: case pxfFmtMemoBLOb:
                c.field.kind = db::FieldKind::Memo; break;
            case pxfBLOb: case pxfOLE: case pxfGraphic:
                c.field.kind = db::FieldKind::Blob; break;
            default:
                fail(QStringLiteral("字段%1的类型%2无法识别").arg(c.field.name).arg(int(c.type)));
            }
            // A blob keeps its first bytes in the record, then 10 bytes that find the rest.
            const bool isBlob = c.field.kind == db::FieldKind::Memo || c.field.kind == db::FieldKind::Blob;
            const int width = fixedWidth(c.type);
            if ((width > 0 && c.length != width) || (isBlob && c.length <= 10))
                fail(QStringLiteral("字段%1的宽度%2无效").arg(c.field.name).arg(c.length));
            hasBlob = hasBlob || isBlob;
            m_columns.push_back(c);
            m_fields.push_back(c.field);
        }
        if (hasBlob)
            openBlobFile();
        m_record.resize(head->px_recordsize);
        m_count = head->px_numrecords;
    }


    const std::vector<db::Field> &fields() const override { return m_fields; }
    int recordCount() const override { return m_count; }
    void restart() override { m_next = 0; m_have = false; }

    bool next() override
    {
        m_have = false;
        if (m_next >= m_count)
            return false;
        m_error.clear();
        if (!PX_get_record(m_doc, m_next, m_record.data()))
            fail(QStringLiteral("第%1条记录无法读取%2").arg(m_next + 1).arg(m_error.isEmpty() ? QString() : ": " + m_error));
        ++m_next;
        m_have = true;
        return true;
    }

    QVariant value(int column) const override
    {
        if (!m_have || column < 0 || column >= int(m_columns.size()))
            return {};
        const Column &c = m_columns[size_t(column)];
        char *data = const_cast<char *>(m_record.data()) + c.offset;
        // A field of nothing but zero bytes is empty, whatever its type.
        if (std::all_of(data, data + c.length, [](char b) { return b == 0; }))
            return {};
        switch (c.type) {
        case pxfAlpha: {
            int length = c.length;
            while (length > 0 && data[length - 1] == 0)
                --length;
            if (length == 0)
                return {};
            return m_decoder->decode(data, length);
        }
        case pxfDate: {
            long v = 0;
            if (PX_get_data_long(m_doc, data, c.length, &v) <= 0)
                return {};
            const QDate date = QDate::fromJulianDay(qint64(v) + 1721425);
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case pxfShort: {
            short v = 0;
            return PX_get_data_short(m_doc, data, c.length, &v) > 0 ? QVariant(int(v)) : QVariant();
        }
        case pxfLong: case pxfAutoInc: {
            long v = 0;
            return PX_get_data_long(m_doc, data, c.length, &v) > 0 ? QVariant(int(v)) : QVariant();
        }
        case pxfCurrency: {
            double v = 0;
            if (PX_get_data_double(m_doc, data, c.length, &v) <= 0)
                return {};
            const double scaled = std::round(v * 10000.0);
            if (!(std::fabs(scaled) < 9.2233720368547758e18))
                fail(QStringLiteral("%1的货币值%2超出范围").arg(where(c), QString::number(v)));
            return QVariant::fromValue(db::Currency::fromScaled(qint64(scaled)));
        }
        case pxfNumber: {
            double v = 0;
            return PX_get_data_double(m_doc, data, c.length, &v) > 0 ? QVariant(v) : QVariant();
        }
        case pxfLogical: {
            char v = 0;
            return PX_get_data_byte(m_doc, data, c.length, &v) > 0 ? QVariant(v != 0) : QVariant();
        }
        case pxfTime: {
            long v = 0;
            if (PX_get_data_long(m_doc, data, c.length, &v) <= 0 || v < 0 || v >= 86400000)
                return {};
            return QTime::fromMSecsSinceStartOfDay(int(v));
        }
        case pxfTimestamp: {
            double v = 0;
            if (PX_get_data_double(m_doc, data, c.length, &v) <= 0)
                return {};
            // Milliseconds since 1 January of year 1, day 1 counted as 1.
            const double days = v / 86400000.0;
            if (!(days >= 1 && days < 4000000))
                return {};
            const qint64 whole = qint64(days);
            const QDate date = QDate::fromJulianDay(whole + 1721425);
            const int ms = int(qint64(v) - whole * 86400000LL);
            if (!date.isValid() || ms < 0 || ms >= 86400000)
                return {};
            return db::dateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
        }
        case pxfBCD:
            return bcd(c, reinterpret_cast<const uchar *>(data));
        case pxfBytes:
            return QByteArray(data, c.length);
        default:
            return blob(c, data);
        }
    }

private:
    struct Column {
        db::Field field;
        uchar type = 0;
        int offset = 0;
        int length = 0;
        int decimals = 0;  // BCD
    };

    // "第3条记录的字段名称": the current record and a field, for messages.
    QString where(const Column &c) const
    {
        return QStringLiteral("第%1条记录的字段%2").arg(m_next).arg(c.field.name);
    }

    // A BCD value: the first byte holds the sign (high bit set when positive) and the
    // decimals, 0 for NULL, then 32 digits of 4 bits, the last ones the decimals; a
    // negative value has every digit inverted.
    QVariant bcd(const Column &c, const uchar *data) const
    {
        if (data[0] == 0)
            return {};
        const bool negative = !(data[0] & 0x80);
        if ((data[0] & 0x3F) != c.decimals)
            fail(QStringLiteral("%1的BCD值的小数位数%2与字段的%3不符").arg(where(c)).arg(data[0] & 0x3F).arg(c.decimals));
        QByteArray text = negative ? "-" : "";
        for (int i = 2; i < 34; ++i) {
            int digit = (i % 2 ? data[i / 2] : data[i / 2] >> 4) & 0x0F;
            if (negative)
                digit ^= 0x0F;
            if (digit > 9)
                fail(QStringLiteral("%1的BCD值无效").arg(where(c)));
            if (i == 34 - c.decimals)
                text += '.';
            text += char('0' + digit);
        }
        return text.toDouble();
    }

    QString shown() const { return QDir::toNativeSeparators(m_path); }
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(QStringLiteral("Paradox文件“%1”已损坏: %2").arg(shown(), what));
    }

    // The parts of the header pxlib trusts, checked against the file.
    void checkHeader()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Paradox文件“%1”无法打开: %2").arg(shown(), file.errorString()));
        const qint64 size = file.size();
        const QByteArray head = file.read(0x78);
        if (head.size() < 0x58)
            fail(QStringLiteral("文件太短，不是Paradox表"));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        const int recordSize = le16(h);
        const int headerSize = le16(h + 2);
        const int fileType = h[4];
        const int blockKb = h[5];
        const quint32 records = le32(h + 6);
        const int fields = le16(h + 0x21);
        if (fileType != 0 && fileType != 2)
            fail(QStringLiteral("文件头不是Paradox数据表的文件头(类型%1)").arg(fileType));
        if (recordSize < 1 || headerSize < 0x58 || headerSize > size || blockKb < 1 || blockKb > 32)
            fail(QStringLiteral("文件头无效"));
        // Versions 3.0 (3) to 7 (12); from 4.0 (5) on, a data header follows at 0x58.
        const int version = h[0x39];
        if (version < 3 || version > 12)
            fail(QStringLiteral("文件头的版本号%1无法识别").arg(version));
        const bool dataHeader = version >= 5;
        if (dataHeader && head.size() < 0x78)
            fail(QStringLiteral("文件太短，不是Paradox表"));
        // An encrypted table: pxlib would need the password, and spins for ever on a
        // damaged one. As pxlib reads it: the common header's word, or, when that is
        // FF00FF00, the data header's (a file without one has nothing there to read).
        quint32 encryption = le32(h + 0x25);
        if (encryption == 0xFF00FF00 && dataHeader)
            encryption = le32(h + 0x5C);
        if (encryption != 0)
            fail(QStringLiteral("表已加密，无法读取"));
        if (le16(h + 0x23) > fields)
            fail(QStringLiteral("主键字段数%1多于字段数%2").arg(le16(h + 0x23)).arg(fields));
        if (fields < 1 || fields > 255 || recordSize > blockKb * 1024 - 6)
            fail(QStringLiteral("文件头的字段数%1或记录长度%2无效").arg(fields).arg(recordSize));
        const qint64 blocks = (size - headerSize) / (blockKb * 1024);
        const qint64 perBlock = (blockKb * 1024 - 6) / recordSize;
        if (qint64(records) > blocks * perBlock)
            fail(QStringLiteral("文件头记录数%1与文件大小不符，文件可能已被截断").arg(records));
        // Field types and widths (2 bytes each) follow the fixed part of the header.
        const int typesAt = dataHeader ? 0x78 : 0x58;
        file.seek(typesAt);
        const QByteArray types = file.read(fields * 2);
        if (types.size() != fields * 2)
            fail(QStringLiteral("字段说明不完整"));
        int total = 0;
        for (int i = 0; i < fields; ++i) {
            // A BCD field's byte holds its decimals; its values take 17 bytes.
            const int width = uchar(types[2 * i]) == pxfBCD ? 17 : uchar(types[2 * i + 1]);
            if (width < 1)
                fail(QStringLiteral("第%1个字段的宽度为0").arg(i + 1));
            total += width;
        }
        if (total != recordSize)
            fail(QStringLiteral("字段总宽度%1与记录长度%2不符").arg(total).arg(recordSize));

        // The chain of data blocks: every link inside the file, no block twice (pxlib
        // follows the links without looking and loops for ever on a cycle).
        const int blockSize = blockKb * 1024;
        const quint32 firstBlock = le16(h + 0x0E);
        std::vector<bool> seen(size_t(blocks) + 1, false);
        qint64 held = 0;
        for (quint32 block = firstBlock; block != 0;) {
            if (block > quint32(blocks) || seen[block])
                fail(QStringLiteral("数据块链无效(块%1)").arg(block));
            seen[block] = true;
            file.seek(headerSize + qint64(block - 1) * blockSize);
            const QByteArray head = file.read(6);
            if (head.size() != 6)
                fail(QStringLiteral("数据块%1不完整").arg(block));
            const auto *b = reinterpret_cast<const uchar *>(head.constData());
            const qint16 lastOffset = qint16(le16(b + 4));
            if (lastOffset >= 0) {
                if (lastOffset > blockSize - 6 - recordSize)
                    fail(QStringLiteral("数据块%1的记录数无效").arg(block));
                held += lastOffset / recordSize + 1;
            }
            block = le16(b);
        }
        if (held < qint64(records))
            fail(QStringLiteral("文件头记录数%1多于数据块中的%2条记录").arg(records).arg(held));
    }

    // The .mb file beside the table, its name in any case.
    void openBlobFile()
    {
        const QFileInfo info(m_path);
        const QDir dir = info.absoluteDir();
        for (const QString &name : dir.entryList(QDir::Files)) {
            const QFileInfo candidate(name);
            if (candidate.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0
                && candidate.suffix().compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0) {
                m_blobFile = std::make_unique<BlobFile>(dir.filePath(name), shown());
                return;
            }
        }
        fail(QStringLiteral("备注文件“%1”不存在").arg(QDir::toNativeSeparators(dir.filePath(info.completeBaseName() + ".mb"))));
    }

    // A memo or blob field: its first bytes, then the value's pointer into the .mb file
    // (4 bytes), its length (4) and a modification number (2). A value no longer than
    // the first part lies in the record alone.
    QVariant blob(const Column &c, const char *data) const
    {
        const int inRecord = c.length - 10;
        const auto *tail = reinterpret_cast<const uchar *>(data + inRecord);
        const quint32 length = le32(tail + 4);
        if (length == 0)
            return {};
        QByteArray bytes = length <= quint32(inRecord)
                               ? QByteArray(data, qsizetype(length))
                               : m_blobFile->read(le32(tail), length, c.type == pxfGraphic, where(c));
        if (c.field.kind == db::FieldKind::Memo) {
            while (!bytes.isEmpty() && bytes.endsWith('\0'))
                bytes.chop(1);
            return m_decoder->decode(bytes);
        }
        return bytes;
    }

    QString m_path;
    mutable QString m_error;
    pxdoc_t *m_doc = nullptr;
    // Closes the document also when the constructor refuses the file after opening it
    // (a member's destructor runs then; the reader's own would not).
    struct DocCloser {
        pxdoc_t *&doc;
        ~DocCloser()
        {
            if (doc) {
                PX_close(doc);
                PX_delete(doc);
            }
        }
    } m_docCloser{m_doc};
    std::unique_ptr<CodePageDecoder> m_decoder;
    std::vector<Column> m_columns;
    std::vector<db::Field> m_fields;
    std::unique_ptr<BlobFile> m_blobFile;  // when the table has memo or blob fields
    QByteArray m_record;
    int m_count = 0;
    int m_next = 0;
    bool m_have = false;
};

}  // namespace

std::unique_ptr<TableReader> openParadox(const QString &path, CodePage fallback)
{
    return std::make_unique<ParadoxReader>(path, fallback);
}

#else

std::unique_ptr<TableReader> openParadox(const QString &path, CodePage)
{
    throw Error(QStringLiteral("本程序未带Paradox文件的读取功能，无法读取“%1”").arg(QDir::toNativeSeparators(path)));
}

#endif

}  // namespace tablefile

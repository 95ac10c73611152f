// dBase III/IV, FoxPro and Visual FoxPro tables (.dbf) with their memo files (.dbt, .fpt).
// Every length and offset read from a file is checked against the file before it is used.

#include "platform/CodePageDecoder.h"
#include "platform/DateTimes.h"
#include "platform/TableReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>

namespace tablefile {

namespace {

// Fixed-width integer reads from raw header and record bytes; le64 joins two little-endian halves,
// low word first.
quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint32 be32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]); }
qint64 le64(const uchar *p) { return qint64(quint64(le32(p)) | (quint64(le32(p + 4)) << 32)); }

// The iconv name of a dBase language driver id; empty when the byte names none we know.
QByteArray languageDriverCodePage(uchar id)
{
    // An empty result makes the constructor fall back to the caller's code page.
    switch (id) {
    case 0x4D: case 0x7A: return "GBK";
    case 0x4F: case 0x78: return "BIG5";
    case 0x03: case 0x57: case 0x58: case 0x59: return "CP1252";
    case 0x01: return "CP437";
    case 0x02: return "CP850";
    case 0x64: return "CP852";
    case 0x65: return "CP866";
    case 0x4E: case 0x79: return "CP949";
    case 0x13: case 0x7B: return "CP932";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    default: return {};
    }
}

const qint64 MaxMemo = 64 * 1024 * 1024;  // no memo of a real table comes near this
// A dBase III memo has no length, only an end mark: the most read in search of it, so
// that a damaged file costs at most this much per record.
const qint64 MaxMarkedMemo = 1024 * 1024;

// Reads memos from the .dbt or .fpt file beside a table, by block number. The Kind decides the
// block size and how a memo's length is found. Every offset and length is checked against the file
// size before it is read.
class MemoFile {
public:
    enum class Kind { Dbase3, Dbase4, Fox };
    MemoFile(const QString &path, Kind kind, const QString &table)
        : m_file(path), m_kind(kind), m_table(table)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("备注文件“%1”无法打开: %2").arg(QDir::toNativeSeparators(path), m_file.errorString()));
        m_size = m_file.size();
        QByteArray head = m_file.read(512);
        if (head.size() < 512 && m_kind != Kind::Fox)
            fail(QStringLiteral("备注文件“%1”太短").arg(QDir::toNativeSeparators(path)));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        // FoxPro keeps the block size big-endian in bytes 6 and 7 and needs only those eight
        // header bytes; a zero size is refused.
        if (m_kind == Kind::Fox) {
            if (head.size() < 8)
                fail(QStringLiteral("备注文件“%1”太短").arg(QDir::toNativeSeparators(path)));
            m_blockSize = (h[6] << 8) | h[7];
            if (m_blockSize == 0)
                fail(QStringLiteral("备注文件“%1”的块大小为0").arg(QDir::toNativeSeparators(path)));
        } else if (m_kind == Kind::Dbase4) {
            // dBase IV stores the block size little-endian at byte 20; zero is taken as the dBase
            // III size of 512.
            m_blockSize = le16(h + 20);
            if (m_blockSize == 0)
                m_blockSize = 512;
        } else {
            m_blockSize = 512;
        }
    }

    // The memo at block; nullopt for "no memo" (block 0).
    std::optional<QByteArray> read(quint32 block, const QString &field)
    {
        if (block == 0)
            return std::nullopt;
        // Block numbers count whole blocks from the start of the file: block 3 with 64-byte blocks
        // starts at byte 192.
        const qint64 offset = qint64(block) * m_blockSize;
        if (offset >= m_size)
            fail(QStringLiteral("字段%1指向备注文件之外的块%2").arg(field).arg(block));
        m_file.seek(offset);
        if (m_kind == Kind::Fox) {
            QByteArray head = m_file.read(8);
            if (head.size() < 8)
                fail(QStringLiteral("字段%1的备注块%2不完整").arg(field).arg(block));
            // A FoxPro block begins with eight bytes, with the length big-endian in the last four;
            // the length must fit after them and stay within MaxMemo.
            const quint32 length = be32(reinterpret_cast<const uchar *>(head.constData()) + 4);
            if (qint64(length) > m_size - offset - 8 || qint64(length) > MaxMemo)
                fail(QStringLiteral("字段%1的备注长度%2超出备注文件").arg(field).arg(length));
            return readExactly(length, field, block);
        }
        QByteArray head = m_file.read(8);
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        // A dBase IV memo starts with the bytes FF FF 08 00 and a little-endian length that counts
        // these eight header bytes. Lengths below 8 are therefore refused, and length minus 8
        // bytes are read. A block without this mark is read as dBase III text.
        if (m_kind == Kind::Dbase4 && head.size() == 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            const quint32 length = le32(h + 4);
            if (length < 8 || qint64(length) - 8 > m_size - offset - 8 || qint64(length) > MaxMemo)
                fail(QStringLiteral("字段%1的备注长度%2超出备注文件").arg(field).arg(length));
            return readExactly(length - 8, field, block);
        }
        // dBase III: the text runs to the first end-of-file mark.
        m_file.seek(offset);
        // One byte beyond MaxMarkedMemo is read so that hitting the limit is told apart from
        // reaching the file's end. With 3 MB left after the offset, 1 MiB plus one byte is read,
        // and no mark in it means the limit was passed.
        const qint64 searched = std::min(m_size - offset, MaxMarkedMemo + 1);
        QByteArray text = m_file.read(searched);
        if (text.size() != searched)
            fail(QStringLiteral("字段%1的备注块%2不完整").arg(field).arg(block));
        const qsizetype end = text.indexOf('\x1A');
        if (end < 0 && searched > MaxMarkedMemo)
            fail(QStringLiteral("字段%1的备注块%2超过%3字节仍没有结束标记").arg(field).arg(block).arg(MaxMarkedMemo));
        if (end < 0)
            fail(QStringLiteral("字段%1的备注块%2到备注文件末尾仍没有结束标记").arg(field).arg(block));
        // The returned text leaves out the end mark.
        text.truncate(end);
        return text;
    }

private:
    // A short read means the file ended inside the memo.
    QByteArray readExactly(quint32 length, const QString &field, quint32 block)
    {
        QByteArray data = m_file.read(length);
        if (data.size() != qsizetype(length))
            fail(QStringLiteral("字段%1的备注块%2不完整").arg(field).arg(block));
        return data;
    }
    // Every fault is reported as an Error that names the table, not the memo file.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(QStringLiteral("dBase文件“%1”已损坏: %2").arg(m_table, what));
    }

    QFile m_file;
    Kind m_kind;
    QString m_table;
    qint64 m_size = 0;
    int m_blockSize = 512;
};

// One stored field of a record, with where its bytes lie and how to read them.
struct Column {
    db::Field field;
    char type = 'C';
    int offset = 0;   // in the record, after the deletion flag
    int length = 0;
    int decimals = 0;
    bool binary = false;  // VFP binary flag (memo, character)
    int nullBit = -1;     // in _NullFlags
    int lengthBit = -1;   // varchar: the length is in the last byte
};

// Reads a .dbf table record by record. The constructor checks the header, reads the field
// descriptors and opens the memo file when a field needs one. next then walks the records through
// a buffer of whole records, skipping deleted ones, and value decodes one column of the current
// record.
class DbfReader : public TableReader {
public:
    DbfReader(const QString &path, CodePage fallback)
        : m_path(path), m_file(path)
    {
        if (!QFileInfo(path).isFile())
            throw Error(QStringLiteral("dBase文件“%1”不存在").arg(shown()));
        if (!m_file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("dBase文件“%1”无法打开: %2").arg(shown(), m_file.errorString()));
        const qint64 size = m_file.size();
        const QByteArray head = m_file.read(32);
        if (head.size() < 32)
            fail(QStringLiteral("文件太短，不是dBase表"));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        m_version = h[0];
        // Only these version bytes are accepted; any other first byte is refused as not a dBase
        // table.
        static const uchar known[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43, 0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
        if (!std::memchr(known, m_version, sizeof known))
            fail(QStringLiteral("文件头不是dBase表的文件头(版本字节0x%1)").arg(m_version, 2, 16, QLatin1Char('0')));
        m_recordCount = le32(h + 4);
        m_headerLength = le16(h + 8);
        m_recordLength = le16(h + 10);
        const bool visualFox = m_version == 0x30 || m_version == 0x31 || m_version == 0x32;

        // The header must hold at least one descriptor plus its terminator and must lie within the
        // file.
        if (m_headerLength < 33 || m_headerLength > size)
            fail(QStringLiteral("文件头长度%1无效").arg(m_headerLength));
        if (m_recordLength < 1)
            fail(QStringLiteral("记录长度为0"));
        // The record count must fit in the bytes after the header. A 10,000-byte file with a
        // 161-byte header and 50-byte records holds at most 196 records, so a header claiming 200
        // is refused. The record length is at least 1 here, so the division is defined.
        if (m_recordCount > quint64(size - m_headerLength) / m_recordLength)
            fail(QStringLiteral("文件头记录数%1与文件大小不符(文件最多容纳%2条记录)，文件可能已被截断")
                     .arg(m_recordCount).arg((size - m_headerLength) / m_recordLength));

        // The language driver byte at offset 29 picks the code page for names and text; when it
        // names none, the caller's fallback is used.
        const QByteArray page = languageDriverCodePage(h[29]);
        m_decoder = std::make_unique<CodePageDecoder>(page.isEmpty() ? iconvName(fallback) : page);

        // The descriptors fill the header after its first 32 bytes. The memo file is opened only
        // after them, because only they tell whether one is needed.
        readFields(m_file.read(m_headerLength - 32), visualFox);
        openMemo(visualFox);
        restart();
    }

    const std::vector<db::Field> &fields() const override { return m_fields; }
    // Counts above INT_MAX are reported as INT_MAX.
    int recordCount() const override { return int(qMin<quint32>(m_recordCount, INT_MAX)); }

    // Emptying the buffer makes the next call to next read again from the first record.
    void restart() override
    {
        m_next = 0;
        m_bufferFirst = 0;
        m_bufferCount = 0;
        m_record = nullptr;
    }

    bool next() override
    {
        while (m_next < m_recordCount) {
            const quint32 index = m_next++;
            // Records are read in order, so an index can only run past the buffer, never fall
            // before it.
            if (index >= m_bufferFirst + m_bufferCount)
                fill(index);
            // m_record points into m_buffer and stays valid only until the next fill replaces it.
            m_record = reinterpret_cast<const uchar *>(m_buffer.constData()) + qsizetype(index - m_bufferFirst) * m_recordLength;
            // A leading * marks a deleted record, which is skipped.
            if (m_record[0] != '*')
                return true;
        }
        m_record = nullptr;
        return false;
    }

    QVariant value(int column) const override
    {
        if (!m_record || column < 0 || column >= int(m_columns.size()))
            return {};
        const Column &c = m_columns[size_t(column)];
        const uchar *p = m_record + 1 + c.offset;
        // A column flagged null in _NullFlags reads as null whatever its bytes hold.
        if (c.nullBit >= 0 && bit(c.nullBit))
            return {};
        switch (c.type) {
        case 'C':
            return c.binary ? QVariant(QByteArray(reinterpret_cast<const char *>(p), c.length)) : QVariant(text(p, c.length));
        case 'V': case 'Q': {
            int length = c.length;
            // When the varchar bit is set, the last byte holds the used length, at most length
            // minus one: in a 10-byte field whose last byte is 4, four bytes are read.
            if (c.lengthBit >= 0 && bit(c.lengthBit))
                length = qMin<int>(p[c.length - 1], c.length - 1);
            if (c.type == 'Q' || c.binary)
                return QByteArray(reinterpret_cast<const char *>(p), length);
            return text(p, length);
        }
        case 'N': case 'F':
            return number(c, p);
        case 'L':
            // Only T, Y, F and N in either case count as booleans; a blank or ? reads as null.
            switch (p[0]) {
            case 'T': case 't': case 'Y': case 'y': return true;
            case 'F': case 'f': case 'N': case 'n': return false;
            default: return {};
            }
        case 'D': {
            // A blank or invalid date reads as null.
            const QByteArray s = QByteArray(reinterpret_cast<const char *>(p), 8).trimmed();
            const QDate date = QDate::fromString(QString::fromLatin1(s), QStringLiteral("yyyyMMdd"));
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case 'I': case '+':
            return int(le32(p));
        case 'Y':
            // Currency is stored as a little-endian scaled 64-bit integer.
            return QVariant::fromValue(db::Currency::fromScaled(le64(p)));
        case 'B':
            // A B field of width 8 holds a double's raw bytes; a width of 10 holds a memo block
            // number and is read as a memo.
            if (c.length == 8) {
                double d;
                std::memcpy(&d, p, 8);
                return d;
            }
            [[fallthrough]];
        case 'M': case 'G': case 'P': case 'W':
            return memo(c, p);
        case 'T': {
            // Date-times are a Julian day number and milliseconds since midnight, four bytes each.
            // A day of zero or below, or a time outside one day, reads as null.
            const qint32 day = qint32(le32(p));
            const qint32 ms = qint32(le32(p + 4));
            if (day <= 0)
                return {};
            const QDate date = QDate::fromJulianDay(day);
            if (!date.isValid() || ms < 0 || ms >= 86400000)
                return {};
            return db::dateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
        }
        }
        return {};
    }

private:
    QString shown() const { return QDir::toNativeSeparators(m_path); }
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(QStringLiteral("dBase文件“%1”已损坏: %2").arg(shown(), what));
    }

    // Bit n lies in byte n / 8 of _NullFlags, counting from the lowest bit, so bit 10 is mask 0x04
    // of the second byte. Without _NullFlags, or past its length, no bit is set.
    bool bit(int n) const
    {
        if (m_nullFlags < 0 || n / 8 >= m_nullFlagsLength)
            return false;
        return m_record[1 + m_nullFlags + n / 8] & (1 << (n % 8));
    }

    // Trailing spaces and NUL bytes are padding; leading spaces are kept.
    QString text(const uchar *p, int length) const
    {
        while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == 0))
            --length;
        return m_decoder->decode(reinterpret_cast<const char *>(p), length);
    }

    QVariant number(const Column &c, const uchar *p) const
    {
        const QByteArray s = QByteArray(reinterpret_cast<const char *>(p), c.length).trimmed();
        // Blank fields and fields starting with * read as null.
        if (s.isEmpty() || s.startsWith('*'))
            return {};
        bool ok = false;
        // Integer kinds are parsed as integers first; text that does not parse that way, such as
        // 12.5, falls back to a double.
        if (c.field.kind == db::FieldKind::Integer) {
            const int v = s.toInt(&ok);
            if (ok)
                return v;
        } else if (c.field.kind == db::FieldKind::LargeInt) {
            const qint64 v = s.toLongLong(&ok);
            if (ok)
                return v;
        }
        const double d = s.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }

    QVariant memo(const Column &c, const uchar *p) const
    {
        quint32 block = 0;
        // A four-byte field holds the block number in binary; a ten-byte one holds it as digits,
        // where blanks mean no memo.
        if (c.length == 4) {
            block = le32(p);
        } else {
            const QByteArray s = QByteArray(reinterpret_cast<const char *>(p), c.length).trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            block = s.toUInt(&ok);
            if (!ok)
                fail(QStringLiteral("字段%1的备注块号“%2”无效").arg(c.field.name, QString::fromLatin1(s)));
        }
        // m_memo exists here, since every memo-backed type sets m_hasMemo and openMemo fails when
        // no memo file is found.
        const std::optional<QByteArray> data = m_memo->read(block, c.field.name);
        if (!data)
            return {};
        // Text memos are decoded with the table's code page; binary and general memos stay bytes.
        if (c.field.kind == db::FieldKind::Memo)
            return m_decoder->decode(*data);
        return *data;
    }

    // Reads the 32-byte field descriptors up to the 0x0D terminator. Fields are laid out one after
    // another in the record, and Visual FoxPro fields get their bit positions in _NullFlags.
    void readFields(const QByteArray &area, bool visualFox)
    {
        const auto *a = reinterpret_cast<const uchar *>(area.constData());
        const int size = int(area.size());
        int offset = 0;
        int bits = 0;
        bool terminated = false;
        for (int i = 0; i * 32 < size; ++i) {
            const uchar *d = a + i * 32;
            if (d[0] == 0x0D) {
                terminated = true;
                break;
            }
            // A partial last descriptor ends the loop without the terminator, so the table is
            // refused below.
            if (i * 32 + 32 > size)
                break;
            Column c;
            int nameLength = 0;
            // Names are up to 11 bytes, ending at the first NUL.
            while (nameLength < 11 && d[nameLength] != 0)
                ++nameLength;
            c.field.name = m_decoder->decode(reinterpret_cast<const char *>(d), nameLength).trimmed();
            c.type = char(d[11]);
            c.length = d[16];
            c.decimals = d[17];
            // Only Visual FoxPro descriptors carry flags, at byte 18: 0x04 marks binary data and
            // 0x02 a nullable field.
            const uchar flags = visualFox ? d[18] : 0;
            c.binary = flags & 0x04;
            c.offset = offset;
            if (c.field.name.isEmpty())
                fail(QStringLiteral("第%1个字段没有名字").arg(i + 1));
            checkField(c);
            offset += c.length;
            // The fields plus the deletion flag must fit in the record length.
            if (offset + 1 > m_recordLength)
                fail(QStringLiteral("字段总宽度%1超出记录长度%2").arg(offset + 1).arg(m_recordLength));
            if (c.type == '0') {
                // _NullFlags: hidden, holds the null and varchar length bits.
                if (m_nullFlags < 0) {
                    m_nullFlags = c.offset;
                    m_nullFlagsLength = c.length;
                }
                continue;
            }
            // Bits are handed out in field order, with the varchar length bit before the null bit.
            // A nullable V field followed by a nullable N field gives the V field bits 0 and 1 and
            // the N field bit 2.
            if (visualFox && (c.type == 'V' || c.type == 'Q'))
                c.lengthBit = bits++;
            if (visualFox && (flags & 0x02))
                c.nullBit = bits++;
            // Tables with more than 2048 columns are refused.
            if (m_columns.size() >= 2048)
                fail(QStringLiteral("字段太多"));
            m_columns.push_back(c);
        }
        if (!terminated)
            fail(QStringLiteral("字段说明没有结束标记"));
        if (m_columns.empty())
            fail(QStringLiteral("表中没有字段"));
        if (bits > 0 && (m_nullFlags < 0 || bits > m_nullFlagsLength * 8)) {
            // Without room for the bits nothing is known to be null.
            for (Column &c : m_columns)
                c.nullBit = c.lengthBit = -1;
        }
        for (const Column &c : m_columns)
            m_fields.push_back(c.field);
    }

    // Checks a descriptor's width for its type and sets the field's kind and size. Fixed-size
    // types must have their exact width, and any memo-backed type marks the table as needing a
    // memo file.
    void checkField(Column &c)
    {
        auto width = [&](bool ok) {
            if (!ok)
                fail(QStringLiteral("字段%1(类型%2)的宽度%3无效").arg(c.field.name, QChar::fromLatin1(c.type)).arg(c.length));
        };
        db::Field &f = c.field;
        switch (c.type) {
        case 'C':
            width(c.length >= 1);
            f.kind = db::FieldKind::FixedText;
            f.size = c.length;
            break;
        case 'V':
            width(c.length >= 1);
            f.kind = db::FieldKind::WideText;
            f.size = c.length;
            break;
        case 'Q':
            width(c.length >= 1);
            f.kind = db::FieldKind::Bytes;
            f.size = c.length;
            break;
        case 'N': case 'F':
            width(c.length >= 1 && c.length <= 32);
            if (c.decimals >= c.length)
                fail(QStringLiteral("字段%1的小数位数%2不小于宽度%3").arg(f.name).arg(c.decimals).arg(c.length));
            // N fields with no decimals become integers by width: width 8 gives Integer and width
            // 12 LargeInt. With decimals they are Bcd, and F is always Float.
            if (c.type == 'F' || c.decimals > 0)
                f.kind = c.type == 'F' ? db::FieldKind::Float : db::FieldKind::Bcd;
            else
                f.kind = c.length < 10 ? db::FieldKind::Integer : db::FieldKind::LargeInt;
            f.size = c.length;
            break;
        case 'L':
            width(c.length == 1);
            f.kind = db::FieldKind::Boolean;
            break;
        case 'D':
            width(c.length == 8);
            f.kind = db::FieldKind::Date;
            break;
        case 'T':
            width(c.length == 8);
            f.kind = db::FieldKind::DateTime;
            break;
        case 'I': case '+':
            width(c.length == 4);
            f.kind = db::FieldKind::Integer;
            break;
        case 'Y':
            width(c.length == 8);
            f.kind = db::FieldKind::Currency;
            break;
        case 'B':
            width(c.length == 8 || c.length == 10);
            f.kind = c.length == 8 ? db::FieldKind::Float : db::FieldKind::Blob;
            m_hasMemo = m_hasMemo || c.length == 10;
            break;
        case 'M':
            width(c.length == 4 || c.length == 10);
            f.kind = c.binary ? db::FieldKind::Blob : db::FieldKind::Memo;
            m_hasMemo = true;
            break;
        case 'G': case 'P': case 'W':
            width(c.length == 4 || c.length == 10);
            f.kind = db::FieldKind::Blob;
            m_hasMemo = true;
            break;
        case '0':
            width(c.length >= 1);
            break;
        default:
            fail(QStringLiteral("字段%1的类型“%2”无法识别").arg(f.name, QChar::fromLatin1(c.type)));
        }
    }

    // Looks in the table's folder for a file with the same base name and an .fpt or .dbt suffix,
    // ignoring case; FoxPro versions try .fpt first. An .fpt file is read as FoxPro, and a .dbt as
    // dBase III for version 0x83 and as dBase IV otherwise.
    void openMemo(bool visualFox)
    {
        if (!m_hasMemo)
            return;
        const QFileInfo info(m_path);
        const bool fox = visualFox || m_version == 0xF5 || m_version == 0xFB || m_version == 0xE5;
        const QStringList tries = fox ? QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")}
                                      : QStringList{QStringLiteral("dbt"), QStringLiteral("fpt")};
        const QDir dir = info.absoluteDir();
        for (const QString &ext : tries) {
            for (const QString &name : dir.entryList(QDir::Files)) {
                const QFileInfo candidate(name);
                if (candidate.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0
                    && candidate.suffix().compare(ext, Qt::CaseInsensitive) == 0) {
                    const MemoFile::Kind kind = ext == QLatin1String("fpt") ? MemoFile::Kind::Fox
                                                : m_version == 0x83        ? MemoFile::Kind::Dbase3
                                                                           : MemoFile::Kind::Dbase4;
                    m_memo = std::make_unique<MemoFile>(dir.filePath(name), kind, shown());
                    return;
                }
            }
        }
        // The error names the file with the preferred suffix.
        fail(QStringLiteral("备注文件“%1”不存在")
                 .arg(QDir::toNativeSeparators(dir.filePath(info.completeBaseName() + (fox ? ".fpt" : ".dbt")))));
    }

    // Reads a block of records starting at index into the buffer.
    void fill(quint32 index)
    {
        // Each fill reads about 64 KB of whole records, at least one and no more than remain:
        // 300-byte records give 218 per fill.
        const quint32 count = qMin<quint32>(qMax(1, 65536 / m_recordLength), m_recordCount - index);
        const qint64 bytes = qint64(count) * m_recordLength;
        if (!m_file.seek(m_headerLength + qint64(index) * m_recordLength))
            fail(QStringLiteral("无法定位到第%1条记录").arg(index + 1));
        m_buffer = m_file.read(bytes);
        // A short read reports the first record that did not come in whole.
        if (m_buffer.size() != bytes)
            fail(QStringLiteral("第%1条记录不完整，文件已被截断").arg(index + 1 + quint32(m_buffer.size() / m_recordLength)));
        m_bufferFirst = index;
        m_bufferCount = count;
    }

    QString m_path;
    mutable QFile m_file;
    uchar m_version = 0;
    quint32 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    std::unique_ptr<CodePageDecoder> m_decoder;
    std::vector<Column> m_columns;
    std::vector<db::Field> m_fields;
    // Offset of _NullFlags within the record, after the deletion flag; -1 when the table has none.
    int m_nullFlags = -1;
    int m_nullFlagsLength = 0;
    bool m_hasMemo = false;
    std::unique_ptr<MemoFile> m_memo;

    QByteArray m_buffer;
    quint32 m_bufferFirst = 0;
    quint32 m_bufferCount = 0;
    quint32 m_next = 0;
    const uchar *m_record = nullptr;
};

}  // namespace

// Names shown to users; iconvName gives the names the decoder takes, with GBK for any other value.
QString codePageName(CodePage page)
{
    switch (page) {
    case CodePage::Gbk: return QStringLiteral("GBK");
    case CodePage::Big5: return QStringLiteral("Big5");
    case CodePage::Utf8: return QStringLiteral("UTF-8");
    case CodePage::Windows1252: return QStringLiteral("Windows-1252");
    }
    return {};
}

QByteArray iconvName(CodePage page)
{
    switch (page) {
    case CodePage::Gbk: return "GBK";
    case CodePage::Big5: return "BIG5";
    case CodePage::Utf8: return "UTF-8";
    case CodePage::Windows1252: return "CP1252";
    }
    return "GBK";
}

// Throws Error when the file is missing, unreadable or damaged.
std::unique_ptr<TableReader> openDbf(const QString &path, CodePage fallback)
{
    return std::make_unique<DbfReader>(path, fallback);
}

}  // namespace tablefile

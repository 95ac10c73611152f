// The workbook reader: the compound file's workbook stream, BIFF8 records, shared strings and
// cell values of one file format, kept together because each record kind is read in the light
// of the ones before it.
#include "platform/XlsReader.h"

#include "platform/CompoundFile.h"
#include "platform/Error.h"
#include "platform/ExcelDate.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

// BIFF8 record types read here.
enum : quint16 {
    RecBof = 0x0809,
    RecEof = 0x000A,
    RecFilePass = 0x002F,
    RecDateMode = 0x0022,
    RecFormat = 0x041E,
    RecXf = 0x00E0,
    RecBoundSheet = 0x0085,
    RecSst = 0x00FC,
    // Marks a record that carries on the data of the record before it; Records::continues gathers
    // these so that an SST, LABEL or STRING text can run past one record's size.
    RecContinue = 0x003C,
    RecDimensions = 0x0200,
    RecLabelSst = 0x00FD,
    RecLabel = 0x0204,
    RecRString = 0x00D6,
    RecNumber = 0x0203,
    RecRk = 0x027E,
    RecMulRk = 0x00BD,
    RecBoolErr = 0x0205,
    RecFormula = 0x0006,
    RecString = 0x0207,
};

// What is wrong with a workbook whose container is sound.
struct Damaged : std::runtime_error {
    // The message is kept as a QString as well, so read() can put it into the user's message
    // without converting back from the std::string held by runtime_error.
    explicit Damaged(const QString &why) : std::runtime_error(why.toStdString()), reason(why) {}
    QString reason;
};
// A workbook of an older Excel (BIFF5 and before), which this reader does not read.
struct OldFormat {};
// Like OldFormat and Protected, these carry no data: readGlobals and read throw them, and read's
// catch clauses turn each into its own Error message.
struct NotWorkbook {};
struct Protected {};

// Reads little-endian values from a record's data, refusing to read past its end.
class Bytes {
public:
    // Only a reference to the data is held, so the QByteArray must outlive the Bytes; each read
    // moves m_pos forward and nothing moves it back.
    Bytes(const QByteArray &data, const char *record) : m_data(data), m_record(record) {}
    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype left() const { return m_data.size() - m_pos; }
    void need(qsizetype n) const
    {
        // Throwing here, before any byte is taken, keeps m_pos from passing the end; the record
        // name given at construction goes into the message.
        if (n > left())
            throw Damaged(QStringLiteral("%1记录太短").arg(QLatin1String(m_record)));
    }
    quint8 u8()
    {
        need(1);
        return quint8(m_data.at(m_pos++));
    }
    quint16 u16()
    {
        // The low byte goes into its own variable first so the two reads happen in order; inside
        // one expression their order would be unspecified. Bytes 34 12 give 0x1234.
        const quint8 low = u8();
        return quint16(low | (u8() << 8));
    }
    quint32 u32()
    {
        const quint16 low = u16();
        return quint32(low) | (quint32(u16()) << 16);
    }
    double f64()
    {
        const quint32 low = u32();
        const quint64 bits = quint64(low) | (quint64(u32()) << 32);
        double v;
        // memcpy reinterprets the eight little-endian bytes as an IEEE double without breaking
        // aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QString chars(int count, bool wide)
    {
        // The whole length is checked before the QString is allocated, so a count larger than the
        // record throws instead of reading part of the text.
        need(qsizetype(count) * (wide ? 2 : 1));
        QString s(count, Qt::Uninitialized);
        for (int i = 0; i < count; ++i)
            s[i] = wide ? QChar(u16()) : QChar(u8());
        return s;
    }

private:
    const QByteArray &m_data;
    const char *m_record;
    qsizetype m_pos = 0;
};

// A text spread over a record and the CONTINUE records after it. Where its characters
// cross into the next record, that record starts with the flags byte again (the
// characters may change between one and two bytes there); other parts of the text
// (lengths, formatting runs) simply go on.
class Segments {
public:
    Segments(QList<QByteArray> parts, const char *record) : m_parts(std::move(parts)), m_record(record) {}

    bool atEnd()
    {
        // Empty parts are skipped first, so a text ending exactly at a part's last byte, or
        // zero-length parts after it, report the end.
        skipEmpty();
        return m_part >= m_parts.size();
    }
    quint8 u8()
    {
        skipEmpty();
        if (m_part >= m_parts.size())
            throw Damaged(QStringLiteral("%1记录中的文本被截断").arg(QLatin1String(m_record)));
        // skipEmpty has just moved past any exhausted part, so m_pos is inside the current part
        // and at() stays in range.
        return quint8(m_parts.at(m_part).at(m_pos++));
    }
    quint16 u16()
    {
        const quint8 low = u8();
        return quint16(low | (u8() << 8));
    }
    quint32 u32()
    {
        const quint16 low = u16();
        return quint32(low) | (quint32(u16()) << 16);
    }
    void skip(quint32 n)
    {
        while (n > 0) {
            skipEmpty();
            if (m_part >= m_parts.size())
                throw Damaged(QStringLiteral("%1记录中的文本被截断").arg(QLatin1String(m_record)));
            // Unlike characters, skipped bytes cross from one part into the next with no flags
            // byte, so a run list or extra data split across CONTINUE records is skipped whole.
            const qsizetype step = qMin<qsizetype>(n, m_parts.at(m_part).size() - m_pos);
            m_pos += step;
            n -= quint32(step);
        }
    }
    // A text with a two-byte length (an XLUnicodeRichExtendedString).
    QString text()
    {
        // Reads count, flags, then the optional run count (flags bit 0x08) and extra-data length
        // (bit 0x04), then count characters one or two bytes wide (bit 0x01), switching parts as
        // needed, and finally skips the runs and extra bytes.
        const int count = u16();
        const quint8 flags = u8();
        const quint16 runs = flags & 0x08 ? u16() : 0;
        const quint32 extra = flags & 0x04 ? u32() : 0;
        bool wide = flags & 0x01;
        QString s;
        if (m_part < m_parts.size())  // as much as this record can hold, not what a damaged length says
            s.reserve(qMin<qsizetype>(count, m_parts.at(m_part).size() - m_pos));
        while (s.size() < count) {
            // A part used up while characters remain means the text goes on in the next part; this
            // check comes before reading so a text ending exactly at a part's end needs no further
            // part.
            if (m_part < m_parts.size() && m_pos >= m_parts.at(m_part).size()) {
                // The characters go on in the next record, after a new flags byte.
                ++m_part;
                m_pos = 0;
                // With no further part, or an empty one, the loop stops and the length check below
                // reports the truncated text.
                if (m_part >= m_parts.size() || m_parts.at(m_part).isEmpty())
                    break;
                // Only bit 0 of the new flags byte is read: each part may switch between one- and
                // two-byte characters independently.
                wide = m_parts.at(m_part).at(m_pos++) & 0x01;
                continue;
            }
            if (m_part >= m_parts.size())
                break;
            const QByteArray &part = m_parts.at(m_part);
            if (wide) {
                // A two-byte character must lie within one part; one split across a part boundary
                // is reported as truncated.
                if (m_pos + 2 > part.size())
                    throw Damaged(QStringLiteral("%1记录中的文本被截断").arg(QLatin1String(m_record)));
                s.append(QChar(qFromLittleEndian<quint16>(part.constData() + m_pos)));
                m_pos += 2;
            } else {
                s.append(QChar(quint8(part.at(m_pos++))));
            }
        }
        if (s.size() < count)
            throw Damaged(QStringLiteral("%1记录中的文本被截断").arg(QLatin1String(m_record)));
        // Each formatting run is four bytes; they and the extra data are skipped, not kept, but
        // must be passed so the next SST string starts at the right byte.
        skip(4u * runs);
        skip(extra);
        return s;
    }

private:
    void skipEmpty()
    {
        // Leaves m_pos at zero in the first non-empty part, or m_part equal to the part count when
        // every remaining part is empty.
        while (m_part < m_parts.size() && m_pos >= m_parts.at(m_part).size()) {
            ++m_part;
            m_pos = 0;
        }
    }
    QList<QByteArray> m_parts;
    const char *m_record;
    qsizetype m_part = 0;
    qsizetype m_pos = 0;
};

struct Record {
    quint16 type = 0;
    QByteArray data;  // a view into the stream
};

// The records of the workbook stream from a given offset.
class Records {
public:
    Records(const QByteArray &stream, qsizetype from) : m_stream(stream), m_pos(from) {}
    qsizetype position() const { return m_pos; }
    // False at the end of the stream.
    bool next(Record &r)
    {
        // Each record starts with a four-byte header: a two-byte type and a two-byte data size.
        // Fewer than four bytes left is the normal end of the stream, not damage.
        if (m_pos + 4 > m_stream.size())
            return false;
        const uchar *p = reinterpret_cast<const uchar *>(m_stream.constData()) + m_pos;
        r.type = qFromLittleEndian<quint16>(p);
        const quint16 size = qFromLittleEndian<quint16>(p + 2);
        // A size reaching past the stream's end is damage rather than the end, so a truncated
        // stream is reported.
        if (m_pos + 4 + size > m_stream.size())
            throw Damaged(QStringLiteral("记录超出工作簿流的末尾"));
        // fromRawData copies nothing, so Record::data stays valid only while the stream QByteArray
        // it points into lives; read() keeps that stream alive for the whole parse.
        r.data = QByteArray::fromRawData(m_stream.constData() + m_pos + 4, size);
        m_pos += 4 + size;
        return true;
    }
    // The CONTINUE records right after the current one.
    QList<QByteArray> continues()
    {
        QList<QByteArray> parts;
        Record r;
        for (;;) {
            const qsizetype at = m_pos;
            if (!next(r) || r.type != RecContinue) {
                // The first record that is not a CONTINUE is put back by restoring the position,
                // so the caller's next() returns it again.
                m_pos = at;
                return parts;
            }
            parts.append(r.data);
        }
    }

private:
    const QByteArray &m_stream;
    qsizetype m_pos;
};

// Whether a number format shows a date, a date and time, or a time. Built-in formats
// are known by number (those of Chinese Excel included); the others by their code:
// y, d and a lone m are parts of a date, h and s of a time. Quoted text, escaped
// characters and bracketed parts (colours, conditions) do not count.
std::optional<excel::DateKind> dateKind(quint16 format, const QHash<quint16, QString> &codes)
{
    using excel::DateKind;
    // Built-in formats have no FORMAT record, so they are classified by number alone before the
    // workbook's own codes are looked up.
    switch (format) {
    case 14: case 15: case 16: case 17:
    case 27: case 28: case 29: case 30: case 31: case 36:
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
        return DateKind::Date;
    case 22:
        return DateKind::DateTime;
    case 18: case 19: case 20: case 21: case 45: case 46: case 47:
    case 32: case 33: case 34: case 35: case 55: case 56:
        return DateKind::Time;
    default:
        break;
    }
    const auto it = codes.constFind(format);
    if (it == codes.constEnd())
        return std::nullopt;
    // Only the first section of the code (before any ';') is examined, and lowercasing makes 'Y'
    // and 'y' count alike.
    const QString code = it.value().section(QLatin1Char(';'), 0, 0).toLower();
    bool date = false, time = false, month = false, elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            // Quoted literal text is jumped over in one step; an unclosed quote ends the scan.
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            // A bracket holding only h, hh, mm or ss marks an elapsed time; any other bracket (a
            // colour, a condition) is skipped without counting its letters.
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("mm")
                || inside == QLatin1String("ss"))
                elapsed = true;
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // A backslash, underscore or asterisk takes the next character as literal, so that
            // character is skipped.
            ++i;
        } else if (code.mid(i, 7) == QLatin1String("general")) {
            // The word "general" is passed as a whole, so its letters are not looked at one by
            // one.
            i += 6;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        }
    }
    if (elapsed)
        return DateKind::Elapsed;
    // An m is a month unless the code also holds h or s, where it is read as minutes: "mm:ss" is a
    // Time, "m/d/yy" a Date, "h:mm" a Time.
    if (month && !time)
        date = true;
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    if (time)
        return DateKind::Time;
    return std::nullopt;
}

// An RK number: a double's top 30 bits or a 30-bit integer, perhaps divided by 100.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        // Bit 1 set: the top 30 bits are a signed integer and the signed shift keeps the sign.
        // 0x00000192 gives 100; 0x00000193, with bit 0 also set, gives 1.0.
        v = double(qint32(rk) >> 2);
    } else {
        // Bit 1 clear: the 30 bits become the top of a double whose low 34 bits are zero;
        // 0x3FF00000 gives 1.0.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 0x01 ? v / 100.0 : v;
}

struct Globals {
    bool from1904 = false;
    // Filled in XF record order, so XF index n in a cell record is entry n.
    QList<quint16> xfFormats;          // number format of each cell format
    QHash<quint16, QString> formatCodes;
    QStringList strings;               // shared strings
    struct SheetAt {
        QString name;
        quint32 offset = 0;
        int index = 0;  // position in the workbook
    };
    QList<SheetAt> sheets;
    // readSheet uses this as the lowest offset a sheet may start at, so no sheet can begin inside
    // the globals.
    qsizetype end = 0;  // stream offset after the globals' EOF

    QVariant number(quint16 xf, double value) const
    {
        // An XF index beyond the XF records, or a format that is not a date or time, leaves the
        // value a plain double.
        if (xf < xfFormats.size()) {
            // A date or time format hands the serial number to excel::valueOfSerial, together with
            // the workbook's 1904 flag.
            if (const auto kind = dateKind(xfFormats.at(xf), formatCodes))
                return excel::valueOfSerial(value, *kind, from1904);
        }
        return value;
    }
};

QString shortText(Bytes &b)
{
    // A one-byte character count and a flags byte, whose bit 0 chooses two-byte characters.
    const int count = b.u8();
    const bool wide = b.u8() & 0x01;
    return b.chars(count, wide);
}

Globals readGlobals(const QByteArray &stream)
{
    Globals g;
    Records records(stream, 0);
    Record r;
    if (!records.next(r))
        throw NotWorkbook();
    // These BOF types come before BIFF5 and are reported as an old format rather than as no
    // workbook.
    if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
        throw OldFormat();  // BIFF2 to BIFF4
    if (r.type != RecBof || r.data.size() < 4)
        throw NotWorkbook();
    {
        Bytes b(r.data, "BOF");
        // The BOF's first two fields are the BIFF version and the kind of substream; the globals
        // must be kind 0x0005.
        const quint16 version = b.u16();
        const quint16 kind = b.u16();
        if (version < 0x0600)
            throw OldFormat();
        if (kind != 0x0005)
            throw NotWorkbook();
    }
    for (;;) {
        if (!records.next(r))
            throw Damaged(QStringLiteral("工作簿的全局部分没有结束"));
        switch (r.type) {
        case RecEof:
            // The stream position just past this EOF is recorded so sheets can be checked against
            // it.
            g.end = records.position();
            return g;
        case RecFilePass:
            throw Protected();
        case RecDateMode: {
            Bytes b(r.data, "DATEMODE");
            // Only the value 1 selects 1904 dates; any other value leaves the 1900 system.
            g.from1904 = b.u16() == 1;
            break;
        }
        case RecFormat: {
            Bytes b(r.data, "FORMAT");
            // A FORMAT with an id already seen replaces the earlier code, since QHash::insert
            // overwrites.
            const quint16 id = b.u16();
            const int count = b.u16();
            const bool wide = b.u8() & 0x01;
            g.formatCodes.insert(id, b.chars(count, wide));
            break;
        }
        case RecXf: {
            Bytes b(r.data, "XF");
            b.u16();  // font
            // Only the number format index is kept from each XF; the font index before it is read
            // only to move past it.
            g.xfFormats.append(b.u16());
            break;
        }
        case RecBoundSheet: {
            Bytes b(r.data, "BOUNDSHEET");
            Globals::SheetAt sheet;
            sheet.offset = b.u32();
            b.u8();  // visibility
            const quint8 type = b.u8();
            sheet.name = shortText(b);
            // Set before the append, this counts only worksheets kept so far: a chart sheet
            // followed by a worksheet gives the worksheet index 0, which is its place in g.sheets
            // and in read()'s list.
            sheet.index = int(g.sheets.size());
            if (type == 0)  // a worksheet (not a chart, macro or module sheet)
                g.sheets.append(sheet);
            break;
        }
        case RecSst: {
            QList<QByteArray> parts{r.data};
            parts += records.continues();
            Segments s(parts, "SST");
            // The first count is read and dropped; the second is the number of strings the table
            // claims.
            s.u32();  // references
            const quint32 unique = s.u32();
            // Reading stops at the claimed count or at the end of the data, whichever comes first;
            // a LABELSST pointing past what was read is reported as damage.
            while (quint32(g.strings.size()) < unique && !s.atEnd())
                g.strings.append(s.text());
            break;
        }
        default:
            break;
        }
    }
}

struct SheetCells {
    std::vector<XlsReader::Cell> cells;
    int rowCount = 0;
    int columnCount = 0;
};

SheetCells readSheet(const QByteArray &stream, const Globals &g, const Globals::SheetAt &at, qsizetype &end)
{
    // Each sheet is read from its BOUNDSHEET offset on, and its first record must be a BOF whose
    // kind field is 0x0010.
    Records records(stream, at.offset);
    Record r;
    if (!records.next(r) || r.type != RecBof || r.data.size() < 4
        || qFromLittleEndian<quint16>(r.data.constData() + 2) != 0x0010)
        throw Damaged(QStringLiteral("工作表“%1”的位置无效").arg(at.name));

    quint32 dimRows = 0;
    int dimCols = 0;
    int usedRows = 0;
    int usedCols = 0;
    std::vector<XlsReader::Cell> cells;
    int depth = 0;  // inside an embedded chart's records
    int pendingRow = -1, pendingCol = -1;  // a formula awaiting its text in a STRING record

    // Every cell record goes through here: the column is checked against Excel's limit, empty
    // texts and invalid values are dropped, and the extent actually used is widened to cover the
    // cell.
    auto put = [&](quint16 row, quint16 col, const QVariant &value) {
        if (col >= XlsReader::MaxColumns)
            throw Damaged(QStringLiteral("工作表“%1”的单元格列号%2超出Excel的最大列数%3")
                              .arg(at.name).arg(col + 1).arg(XlsReader::MaxColumns));
        // An empty text counts as no cell, so neither the cell list nor the used extent grows.
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            return;
        if (!value.isValid())
            return;
        cells.push_back({row, col, value});
        usedRows = qMax(usedRows, row + 1);
        usedCols = qMax(usedCols, col + 1);
    };

    for (;;) {
        if (!records.next(r))
            throw Damaged(QStringLiteral("工作表“%1”没有结束").arg(at.name));
        if (r.type == RecBof) {
            // A nested BOF opens an embedded substream (such as a chart); its records are skipped
            // until its own EOF brings depth back.
            ++depth;
            continue;
        }
        if (r.type == RecEof) {
            // Only an EOF at depth 0 ends the sheet; a nested one just closes one level.
            if (depth-- == 0)
                break;
            continue;
        }
        if (depth > 0)
            continue;
        switch (r.type) {
        case RecDimensions: {
            Bytes b(r.data, "DIMENSION");
            const quint32 firstRow = b.u32();
            const quint32 lastRow = b.u32();  // one past the last
            const quint16 firstCol = b.u16();
            const quint16 lastCol = b.u16();
            // lastRow and lastCol are one past the last used row and column, so they may equal the
            // maximums; a first beyond its last is damage as well.
            if (lastRow > quint32(XlsReader::MaxRows) || lastCol > XlsReader::MaxColumns || firstRow > lastRow
                || firstCol > lastCol)
                throw Damaged(QStringLiteral("工作表“%1”的尺寸(%2行×%3列)超出Excel的限制(%4行×%5列)")
                                  .arg(at.name).arg(lastRow).arg(lastCol)
                                  .arg(XlsReader::MaxRows).arg(XlsReader::MaxColumns));
            dimRows = lastRow;
            dimCols = lastCol;
            break;
        }
        case RecNumber: {
            Bytes b(r.data, "NUMBER");
            const quint16 row = b.u16(), col = b.u16(), xf = b.u16();
            put(row, col, g.number(xf, b.f64()));
            break;
        }
        case RecRk: {
            Bytes b(r.data, "RK");
            const quint16 row = b.u16(), col = b.u16(), xf = b.u16();
            put(row, col, g.number(xf, rkValue(b.u32())));
            break;
        }
        case RecMulRk: {
            Bytes b(r.data, "MULRK");
            const quint16 row = b.u16();
            const quint16 first = b.u16();
            // After row and first column, each cell takes six bytes (XF and RK) and a final
            // two-byte last column closes the record; 20 bytes left give (20 - 2) / 6 = 3 cells.
            // The last-column field is not read.
            const qsizetype count = (b.left() - 2) / 6;
            // Checking the whole run up front keeps first + i within a quint16 column and rejects
            // a record with no cells.
            if (count < 1 || first + count > XlsReader::MaxColumns)
                throw Damaged(QStringLiteral("工作表“%1”的MULRK记录无效").arg(at.name));
            for (qsizetype i = 0; i < count; ++i) {
                const quint16 xf = b.u16();
                put(row, quint16(first + i), g.number(xf, rkValue(b.u32())));
            }
            break;
        }
        case RecLabelSst: {
            Bytes b(r.data, "LABELSST");
            const quint16 row = b.u16(), col = b.u16();
            // The XF index is skipped: shared strings are text, so no number format applies.
            b.u16();
            const quint32 index = b.u32();
            if (index >= quint32(g.strings.size()))
                throw Damaged(QStringLiteral("工作表“%1”引用了不存在的共享字符串%2").arg(at.name).arg(index));
            put(row, col, g.strings.at(index));
            break;
        }
        case RecLabel:
        case RecRString: {
            Bytes b(r.data, "LABEL");
            const quint16 row = b.u16(), col = b.u16();
            b.u16();
            // The text may go on in CONTINUE records; an RSTRING's formatting runs
            // follow the characters and are not read.
            QList<QByteArray> parts{r.data.mid(6)};
            parts += records.continues();
            Segments text(parts, "LABEL");
            put(row, col, text.text());
            break;
        }
        case RecBoolErr: {
            Bytes b(r.data, "BOOLERR");
            const quint16 row = b.u16(), col = b.u16();
            b.u16();
            const quint8 value = b.u8();
            const quint8 isError = b.u8();
            // An error value becomes an invalid QVariant, which put drops; a boolean becomes 1.0
            // or 0.0.
            put(row, col, isError ? QVariant() : QVariant(value ? 1.0 : 0.0));
            break;
        }
        case RecFormula: {
            Bytes b(r.data, "FORMULA");
            const quint16 row = b.u16(), col = b.u16(), xf = b.u16();
            // Six bytes have been read, so this makes sure the eight-byte result is present before
            // mid() copies it and before f64() may read it.
            b.need(8);
            const QByteArray result = r.data.mid(6, 8);
            // Each FORMULA clears the pending cell, so a STRING pairs only with a text formula
            // that has not yet received its text.
            pendingRow = -1;
            // Top two bytes of 0xFF mean the result is not a double; its first byte then gives the
            // kind, and the third byte holds a boolean's value.
            if (quint8(result.at(6)) == 0xFF && quint8(result.at(7)) == 0xFF) {
                switch (quint8(result.at(0))) {
                case 0:  // a text, in the STRING record that follows
                    pendingRow = row;
                    pendingCol = col;
                    break;
                case 1:
                    put(row, col, result.at(2) ? 1.0 : 0.0);
                    break;
                default:  // an error or an empty text
                    put(row, col, QVariant());
                    break;
                }
            } else {
                // f64() reads the same eight bytes that were copied into result, as a double.
                put(row, col, g.number(xf, b.f64()));
            }
            break;
        }
        case RecString: {
            // A STRING with no pending text formula is ignored.
            if (pendingRow < 0)
                break;
            QList<QByteArray> parts{r.data};
            parts += records.continues();
            Segments s(parts, "STRING");
            // The pending cell is then cleared, so a second STRING after the same formula is
            // ignored.
            put(quint16(pendingRow), quint16(pendingCol), s.text());
            pendingRow = -1;
            break;
        }
        default:
            break;
        }
    }
    // Passed back so read() knows where this sheet's records end and can reject a later sheet
    // starting before it.
    end = records.position();

    SheetCells sheet;
    // The extent is the larger of what DIMENSION claims and what the cells use. With no columns
    // from either, there are no cells, and rowCount stays 0 even if DIMENSION gave rows.
    sheet.columnCount = qMax(dimCols, usedCols);
    if (sheet.columnCount == 0)
        return sheet;
    sheet.rowCount = qMax(int(dimRows), usedRows);
    // Only the cells the file holds are kept, whatever extent its records claim. A cell
    // given twice keeps its last value.
    std::stable_sort(cells.begin(), cells.end(), [](const XlsReader::Cell &a, const XlsReader::Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::vector<XlsReader::Cell> kept;
    kept.reserve(cells.size());
    // The sort is stable, so duplicates keep their file order and the last one wins: (2,3)=5
    // followed by (2,3)="x" leaves "x".
    for (XlsReader::Cell &c : cells) {
        if (!kept.empty() && kept.back().row == c.row && kept.back().column == c.column)
            kept.back().value = std::move(c.value);
        else
            kept.push_back(std::move(c));
    }
    sheet.cells = std::move(kept);
    return sheet;
}

}  // namespace

XlsReader::XlsReader(const QString &path)
{
    // Native separators are used only in messages; the file itself is opened by the path as given.
    const QString file = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Excel文件“%1”不存在或无法读取：%2").arg(file, f.errorString()));
    // The size is checked before readAll, so a file over MaxFileSize is refused without being read
    // into memory.
    if (f.size() > MaxFileSize)
        throw Error(QStringLiteral("Excel文件“%1”太大，无法读取。").arg(file));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Excel文件“%1”无法读取：%2").arg(file, f.errorString()));
    read(bytes, path);
}

XlsReader::XlsReader(const QByteArray &bytes, const QString &fileName)
{
    read(bytes, fileName);
}

void XlsReader::read(const QByteArray &bytes, const QString &fileName)
{
    const QString file = QDir::toNativeSeparators(fileName);
    const QString notWorkbook = QStringLiteral("“%1”不是Excel 97-2003工作簿(.xls)文件。").arg(file);
    auto damaged = [&](const QString &why) {
        return Error(QStringLiteral("Excel文件“%1”已损坏，无法读取：%2。").arg(file, why));
    };
    try {
        const CompoundFile container(bytes);
        // An empty Workbook stream with a "Book" stream present is an older workbook; with
        // neither, the file is not a workbook.
        QByteArray stream = container.stream(QStringLiteral("Workbook"));
        if (stream.isEmpty()) {
            if (container.hasStream(QStringLiteral("Book")))
                throw OldFormat();
            throw NotWorkbook();
        }
        const Globals g = readGlobals(stream);
        // Sheets are read in stream order and may not overlap, so damaged offsets cannot
        // make the same records be read over and over.
        QList<Globals::SheetAt> order = g.sheets;
        std::stable_sort(order.begin(), order.end(),
                         [](const Globals::SheetAt &a, const Globals::SheetAt &b) { return a.offset < b.offset; });
        QList<Sheet> sheets(g.sheets.size());
        // Starts at the end of the globals; readSheet moves it to the end of each sheet it reads.
        qsizetype readUpTo = g.end;
        // Going in offset order, each sheet must start at or after where the previous one ended:
        // with globals ending at 1000, a sheet at 900 throws.
        for (const Globals::SheetAt &at : order) {
            if (at.offset < readUpTo)
                throw Damaged(QStringLiteral("工作表“%1”的位置无效").arg(at.name));
            // Results are stored by index, so the list keeps BOUNDSHEET order though reading
            // follows offset order.
            Sheet &sheet = sheets[at.index];
            sheet.name = at.name;
            SheetCells read = readSheet(stream, g, at, readUpTo);
            sheet.cells = std::move(read.cells);
            sheet.rowCount = read.rowCount;
            sheet.columnCount = read.columnCount;
        }
        // m_sheets is assigned only after every sheet has been read, so a throw leaves it as it
        // was.
        m_sheets = sheets;
    } catch (const CompoundFile::NotCompound &) {
        throw Error(notWorkbook);
    } catch (const NotWorkbook &) {
        throw Error(notWorkbook);
    } catch (const OldFormat &) {
        throw Error(QStringLiteral("“%1”是Excel 95或更早版本的工作簿，无法读取；请用Excel或LibreOffice另存为Excel 97-2003工作簿(.xls)。")
                        .arg(file));
    } catch (const Protected &) {
        throw Error(QStringLiteral("Excel文件“%1”有密码保护，无法读取。").arg(file));
    } catch (const CompoundFile::Damaged &e) {
        throw damaged(e.reason);
    } catch (const Damaged &e) {
        throw damaged(e.reason);
    } catch (const std::bad_alloc &) {
        // Running out of memory while parsing is reported the same way as a file over the size
        // limit.
        throw Error(QStringLiteral("Excel文件“%1”太大，无法读取。").arg(file));
    }
}

QStringList XlsReader::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names.append(s.name);
    return names;
}

const std::vector<XlsReader::Cell> &XlsReader::cells(int sheet) const
{
    // The cells are sorted by row, then column, with one cell per position, as readSheet left
    // them.
    return m_sheets.at(sheet).cells;
}

int XlsReader::rowCount(int sheet) const
{
    return m_sheets.at(sheet).rowCount;
}

int XlsReader::columnCount(int sheet) const
{
    return m_sheets.at(sheet).columnCount;
}

QVariant XlsReader::cell(int sheet, int row, int column) const
{
    const std::vector<Cell> &cells = m_sheets.at(sheet).cells;
    // The binary search relies on that row-then-column order.
    const auto found = std::lower_bound(cells.begin(), cells.end(), std::pair(row, column),
                                        [](const Cell &c, const std::pair<int, int> &at) {
                                            return c.row != at.first ? c.row < at.first : c.column < at.second;
                                        });
    // A position with no stored cell, including an empty text or an error, gives an invalid
    // QVariant.
    if (found == cells.end() || found->row != row || found->column != column)
        return {};
    return found->value;
}

int XlsReader::sheetIndex(const QString &name) const
{
    // With duplicate names the first sheet wins; -1 means no sheet has this name.
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets.at(i).name == name)
            return i;
    return -1;
}

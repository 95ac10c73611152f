// The BIFF8 workbook writer: one file format, its records written in the order a reader
// expects them, so it stays in one file.
#include "platform/XlsWriter.h"

#include "platform/Error.h"
#include "platform/ExcelDate.h"
#include "platform/Values.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTime>

#include <cmath>
#include <cstring>

namespace {

// BIFF8 record types.
enum : quint16 {
    RecEof = 0x000A,
    RecCodePage = 0x0042,
    RecWindow1 = 0x003D,
    RecDateMode = 0x0022,
    RecPrecision = 0x000E,
    RecBookBool = 0x00DA,
    RecFont = 0x0031,
    RecFormat = 0x041E,
    RecXf = 0x00E0,
    RecStyle = 0x0293,
    RecBoundSheet = 0x0085,
    RecSst = 0x00FC,
    RecExtSst = 0x00FF,
    RecContinue = 0x003C,
    RecBof = 0x0809,
    RecDimensions = 0x0200,
    RecWindow2 = 0x023E,
    RecLabelSst = 0x00FD,
    RecNumber = 0x0203,
    RecBoolErr = 0x0205,
};

constexpr int MaxRecordData = 8224;

// Cell formats: the 15 style formats and the default cell format come first, as
// Excel expects; then one cell format per kind of date value.
constexpr quint16 XfGeneral = 15;
constexpr quint16 XfDate = 16;
constexpr quint16 XfDateTime = 17;
constexpr quint16 XfTime = 18;
constexpr quint16 FormatDate = 164;  // the first number reserved for workbook formats
constexpr quint16 FormatDateTime = 165;
constexpr quint16 FormatTime = 166;

void put8(QByteArray &out, quint8 v) { out.append(char(v)); }
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}
void putDouble(QByteArray &out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(out, quint32(bits & 0xFFFFFFFFu));
    put32(out, quint32(bits >> 32));
}
void set32(QByteArray &out, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xFF);
}

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    Q_ASSERT(data.size() <= MaxRecordData);
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

// Texts whose characters all fit in one byte are stored "compressed" (Latin-1),
// the others as UTF-16LE.
bool fitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void putChars(QByteArray &out, const QString &text, int from, int count, bool compressed)
{
    for (int i = from; i < from + count; ++i) {
        const quint16 u = text.at(i).unicode();
        if (compressed)
            put8(out, quint8(u));
        else
            put16(out, u);
    }
}

// Text with a one-byte length (sheet and font names).
void putShortText(QByteArray &out, const QString &text)
{
    const bool compressed = fitsLatin1(text);
    put8(out, quint8(text.size()));
    put8(out, compressed ? 0x00 : 0x01);
    putChars(out, text, 0, int(text.size()), compressed);
}

// Text with a two-byte length (number formats).
void putText(QByteArray &out, const QString &text)
{
    const bool compressed = fitsLatin1(text);
    put16(out, quint16(text.size()));
    put8(out, compressed ? 0x00 : 0x01);
    putChars(out, text, 0, int(text.size()), compressed);
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600);  // BIFF8
    put16(d, kind);    // 0x0005 workbook globals, 0x0010 worksheet
    put16(d, 0x0DBB);  // build
    put16(d, 0x07CC);  // year
    put32(d, 0);       // file history
    put32(d, 0x06);    // lowest BIFF version that can read all records
    return d;
}

QByteArray font()
{
    QByteArray d;
    put16(d, 240);     // 12 pt, in twips
    put16(d, 0);       // plain
    put16(d, 0x7FFF);  // automatic colour
    put16(d, 400);     // normal weight
    put16(d, 0);       // no super/subscript
    put8(d, 0);        // no underline
    put8(d, 0);        // family
    put8(d, 134);      // GB2312 character set
    put8(d, 0);
    putShortText(d, QStringLiteral("宋体"));
    return d;
}

QByteArray xf(quint16 fontIndex, quint16 format, bool style, quint8 usedAttributes)
{
    QByteArray d;
    put16(d, fontIndex);
    put16(d, format);
    put16(d, style ? 0xFFF5 : 0x0001);  // style: locked, style, no parent; cell: locked, parent 0
    put8(d, 0x20);                      // aligned to the bottom
    put8(d, 0);                         // no rotation
    put8(d, 0);                         // no indent
    put8(d, usedAttributes);
    put32(d, 0);                        // no borders
    put32(d, 0);
    put16(d, 0x20C0);                   // default pattern colours
    return d;
}

void cellHeader(QByteArray &d, int row, int col, quint16 xfIndex)
{
    put16(d, quint16(row));
    put16(d, quint16(col));
    put16(d, xfIndex);
}

void numberCell(QByteArray &out, int row, int col, quint16 xfIndex, double value)
{
    QByteArray d;
    cellHeader(d, row, col, xfIndex);
    putDouble(d, value);
    record(out, RecNumber, d);
}

// A compound file (OLE2) holding one stream named "Workbook". 512-byte sectors;
// the stream is at least 4096 bytes long so that it lives in ordinary sectors and
// no mini stream is needed.
QByteArray compoundFile(QByteArray stream)
{
    constexpr quint32 FreeSect = 0xFFFFFFFF;
    constexpr quint32 EndOfChain = 0xFFFFFFFE;
    constexpr quint32 FatSect = 0xFFFFFFFD;
    constexpr quint32 DifSect = 0xFFFFFFFC;
    constexpr int SectorSize = 512;
    constexpr int IdsPerSector = SectorSize / 4;
    constexpr int HeaderDifatEntries = 109;

    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const qint64 streamSize = stream.size();
    const quint32 streamSectors = quint32((streamSize + SectorSize - 1) / SectorSize);
    stream.append(QByteArray(int(qint64(streamSectors) * SectorSize - streamSize), '\0'));

    // Layout: stream sectors, one directory sector, FAT sectors, DIFAT sectors.
    const quint32 dirSector = streamSectors;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 neededFat = (total + IdsPerSector - 1) / IdsPerSector;
        const quint32 neededDifat =
            neededFat > HeaderDifatEntries
                ? (neededFat - HeaderDifatEntries + IdsPerSector - 2) / (IdsPerSector - 1)
                : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 totalSectors = firstDifat + difatSectors;

    // Sector allocation table.
    QList<quint32> fat(qsizetype(fatSectors) * IdsPerSector, FreeSect);
    for (quint32 s = 0; s < streamSectors; ++s)
        fat[s] = s + 1 < streamSectors ? s + 1 : EndOfChain;
    fat[dirSector] = EndOfChain;
    for (quint32 s = 0; s < fatSectors; ++s)
        fat[firstFat + s] = FatSect;
    for (quint32 s = 0; s < difatSectors; ++s)
        fat[firstDifat + s] = DifSect;

    // Header.
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));  // class id
    put16(header, 0x003E);                // minor version
    put16(header, 0x0003);                // major version 3: 512-byte sectors
    put16(header, 0xFFFE);                // little-endian
    put16(header, 9);                     // sector size 2^9
    put16(header, 6);                     // mini sector size 2^6
    header.append(QByteArray(6, '\0'));
    put32(header, 0);                     // directory sectors (0 in version 3)
    put32(header, fatSectors);
    put32(header, dirSector);
    put32(header, 0);                     // transaction signature
    put32(header, 4096);                  // mini stream cutoff
    put32(header, EndOfChain);            // no mini FAT
    put32(header, 0);
    put32(header, difatSectors ? firstDifat : EndOfChain);
    put32(header, difatSectors);
    for (int i = 0; i < HeaderDifatEntries; ++i)
        put32(header, quint32(i) < fatSectors ? firstFat + quint32(i) : FreeSect);
    Q_ASSERT(header.size() == SectorSize);

    // Directory: the root entry and the workbook stream, two unused entries.
    auto dirEntry = [](const QString &name, quint8 type, quint32 child, quint32 start,
                       quint32 size) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        put8(e, type);
        put8(e, 1);  // black
        put32(e, FreeSect);  // left sibling
        put32(e, FreeSect);  // right sibling
        put32(e, child);
        e.append(QByteArray(16, '\0'));  // class id
        put32(e, 0);                     // state bits
        e.append(QByteArray(16, '\0'));  // creation and modification times
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray directory;
    directory += dirEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    directory += dirEntry(QStringLiteral("Workbook"), 2, FreeSect, 0, quint32(streamSize));
    directory += dirEntry(QString(), 0, FreeSect, 0, 0);
    directory += dirEntry(QString(), 0, FreeSect, 0, 0);
    Q_ASSERT(directory.size() == SectorSize);

    QByteArray file;
    file.reserve(int(SectorSize * (qint64(totalSectors) + 1)));
    file += header;
    file += stream;
    file += directory;
    for (quint32 id : fat)
        put32(file, id);
    // DIFAT sectors: 127 FAT sector numbers each and the number of the next one.
    for (quint32 s = 0; s < difatSectors; ++s) {
        for (int i = 0; i < IdsPerSector - 1; ++i) {
            const quint32 fatIndex = HeaderDifatEntries + s * (IdsPerSector - 1) + quint32(i);
            put32(file, fatIndex < fatSectors ? firstFat + fatIndex : FreeSect);
        }
        put32(file, s + 1 < difatSectors ? firstDifat + s + 1 : EndOfChain);
    }
    Q_ASSERT(file.size() == qint64(SectorSize) * (totalSectors + 1));
    return file;
}

QString checkSheetName(const QString &name, const QList<QString> &taken)
{
    if (name.isEmpty())
        return QStringLiteral("工作表名称不能为空");
    if (name.size() > XlsWriter::MaxSheetNameLength)
        return QStringLiteral("工作表名称“%1”超过%2个字符").arg(name).arg(XlsWriter::MaxSheetNameLength);
    for (QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c))
            return QStringLiteral("工作表名称“%1”不能含有字符 : \\ / ? * [ ]").arg(name);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("工作表名称“%1”不能以单引号开头或结尾").arg(name);
    for (const QString &other : taken)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("工作表名称“%1”重复").arg(name);
    return QString();
}

}  // namespace

XlsWriter::XlsWriter() = default;

void XlsWriter::addSheet(const QString &name)
{
    QList<QString> taken;
    for (const Sheet &s : m_sheets)
        taken.append(s.name);
    const QString problem = checkSheetName(name, taken);
    if (!problem.isEmpty())
        throw Error(problem);
    Sheet sheet;
    sheet.name = name;
    m_sheets.append(sheet);
}

int XlsWriter::stringIndex(const QString &text)
{
    auto it = m_stringIds.constFind(text);
    if (it != m_stringIds.constEnd())
        return it.value();
    const int index = int(m_strings.size());
    m_strings.append(text);
    m_stringIds.insert(text, index);
    return index;
}


bool XlsWriter::addCell(Sheet &sheet, int row, int col, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return false;
    if (col >= MaxColumns)
        throw Error(QStringLiteral("工作表“%1”超过Excel的最大列数%2").arg(sheet.name).arg(MaxColumns));
    QByteArray &out = sheet.cells;
    auto text = [&](const QString &t) {
        if (t.isEmpty())
            return false;  // an empty text is an empty cell
        if (t.size() > MaxTextLength)
            throw Error(QStringLiteral("工作表“%1”第%2行第%3列的文本超过Excel单元格的最大长度%4个字符")
                            .arg(sheet.name).arg(row + 1).arg(col + 1).arg(MaxTextLength));
        QByteArray d;
        cellHeader(d, row, col, XfGeneral);
        put32(d, quint32(stringIndex(t)));
        record(out, RecLabelSst, d);
        ++m_stringRefs;
        return true;
    };
    const int typeId = value.typeId();
    if (db::isWholeNumberType(typeId) || typeId == QMetaType::Double || typeId == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;  // Excel has no infinity or NaN
        numberCell(out, row, col, XfGeneral, number);
        return true;
    }
    switch (typeId) {
    case QMetaType::Bool: {
        QByteArray d;
        cellHeader(d, row, col, XfGeneral);
        put8(d, value.toBool() ? 1 : 0);
        put8(d, 0);  // a boolean, not an error code
        record(out, RecBoolErr, d);
        return true;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        if (date.year() < 1900)
            return text(date.toString(Qt::ISODate));
        numberCell(out, row, col, XfDate, double(excel::serialDay(date)));
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return false;
        if (moment.date().year() < 1900)
            return text(db::dateTimeSecondsText(moment));
        numberCell(out, row, col, XfDateTime, double(excel::serialDay(moment.date())) + db::dayFraction(moment.time()));
        return true;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return false;
        numberCell(out, row, col, XfTime, db::dayFraction(time));
        return true;
    }
    default:
        return text(value.toString());
    }
}

void XlsWriter::addRow(const QVariantList &cells)
{
    if (m_sheets.isEmpty())
        addSheet(QStringLiteral("Sheet1"));
    Sheet &sheet = m_sheets.last();
    if (sheet.rows >= MaxRows)
        throw Error(QStringLiteral("工作表“%1”超过Excel的最大行数%2").arg(sheet.name).arg(MaxRows));
    const int row = sheet.rows++;
    for (int col = 0; col < cells.size(); ++col) {
        if (!addCell(sheet, row, col, cells.at(col)))
            continue;
        if (sheet.firstRow < 0)
            sheet.firstRow = row;
        sheet.lastRow = row;
        sheet.firstColumn = sheet.firstColumn < 0 ? col : qMin(sheet.firstColumn, col);
        sheet.columns = qMax(sheet.columns, col + 1);
    }
}

QByteArray XlsWriter::workbookStream() const
{
    QByteArray g;
    record(g, RecBof, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200);  // texts are UTF-16
        record(g, RecCodePage, d);
    }
    {
        QByteArray d;
        put16(d, 0x01E0);  // window position and size, in twips
        put16(d, 0x005A);
        put16(d, 0x3FCF);
        put16(d, 0x2A4E);
        put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
        put16(d, 0);       // active sheet
        put16(d, 0);       // first visible tab
        put16(d, 1);       // selected sheets
        put16(d, 0x0258);  // tab bar width
        record(g, RecWindow1, d);
    }
    {
        QByteArray d;
        put16(d, 0);  // dates count from 1900
        record(g, RecDateMode, d);
    }
    {
        QByteArray d;
        put16(d, 1);  // full precision
        record(g, RecPrecision, d);
    }
    {
        QByteArray d;
        put16(d, 0);
        record(g, RecBookBool, d);
    }
    // Excel skips font number 4, so five fonts cover the numbers 0 to 3 it refers to.
    for (int i = 0; i < 5; ++i)
        record(g, RecFont, font());
    const struct {
        quint16 id;
        const char *code;
    } formats[] = {{FormatDate, "yyyy-mm-dd"},
                   {FormatDateTime, "yyyy-mm-dd hh:mm:ss"},
                   {FormatTime, "hh:mm:ss"}};
    for (const auto &f : formats) {
        QByteArray d;
        put16(d, f.id);
        putText(d, QString::fromLatin1(f.code));
        record(g, RecFormat, d);
    }
    // The 15 style formats Excel expects, then the cell formats.
    record(g, RecXf, xf(0, 0, true, 0x00));
    for (int i = 1; i <= 14; ++i)
        record(g, RecXf, xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4));
    record(g, RecXf, xf(0, 0, false, 0x00));            // 15: general
    record(g, RecXf, xf(0, FormatDate, false, 0x04));      // 16: date
    record(g, RecXf, xf(0, FormatDateTime, false, 0x04));  // 17: date and time
    record(g, RecXf, xf(0, FormatTime, false, 0x04));      // 18: time
    {
        QByteArray d;
        put16(d, 0x8000);  // built-in style on format 0
        put8(d, 0);        // "Normal"
        put8(d, 0xFF);
        record(g, RecStyle, d);
    }
    QList<int> sheetOffsetAt;
    for (const Sheet &sheet : m_sheets) {
        QByteArray d;
        put32(d, 0);  // stream offset of the sheet, filled in below
        put8(d, 0);   // visible
        put8(d, 0);   // worksheet
        putShortText(d, sheet.name);
        sheetOffsetAt.append(int(g.size()) + 4);
        record(g, RecBoundSheet, d);
    }

    // Shared strings, continued over CONTINUE records. A string's length and flags never
    // straddle two records; where its characters do, the next record starts with the
    // flags again. EXTSST points at every dsst-th string.
    {
        const int count = int(m_strings.size());
        const int dsst = qMax(8, (count + 127) / 128);
        QByteArray ext;
        put16(ext, quint16(dsst));
        QList<QByteArray> parts;
        QByteArray cur;
        qint64 curDataStart = g.size() + 4;
        put32(cur, m_stringRefs);
        put32(cur, quint32(count));
        auto newPart = [&] {
            curDataStart += cur.size() + 4;
            parts.append(cur);
            cur.clear();
        };
        for (int i = 0; i < count; ++i) {
            const QString &s = m_strings.at(i);
            const bool compressed = fitsLatin1(s);
            const int charSize = compressed ? 1 : 2;
            const quint8 flags = compressed ? 0x00 : 0x01;
            if (cur.size() + 3 + charSize > MaxRecordData)
                newPart();
            if (i % dsst == 0) {
                put32(ext, quint32(curDataStart + cur.size()));
                put16(ext, quint16(cur.size() + 4));
                put16(ext, 0);
            }
            put16(cur, quint16(s.size()));
            put8(cur, flags);
            int pos = 0;
            while (pos < s.size()) {
                const int left = int(s.size()) - pos;
                int k = qMin(left, int((MaxRecordData - cur.size()) / charSize));
                if (k < left && k > 0 && s.at(pos + k - 1).isHighSurrogate())
                    --k;  // keep a surrogate pair in one record
                if (k == 0) {
                    newPart();
                    put8(cur, flags);
                    continue;
                }
                putChars(cur, s, pos, k, compressed);
                pos += k;
            }
        }
        parts.append(cur);
        record(g, RecSst, parts.first());
        for (int i = 1; i < parts.size(); ++i)
            record(g, RecContinue, parts.at(i));
        record(g, RecExtSst, ext);
    }
    record(g, RecEof, QByteArray());

    QByteArray stream = g;
    for (int i = 0; i < m_sheets.size(); ++i) {
        const Sheet &sheet = m_sheets.at(i);
        set32(stream, sheetOffsetAt.at(i), quint32(stream.size()));
        record(stream, RecBof, bof(0x0010));
        {
            const bool used = sheet.firstRow >= 0;
            QByteArray d;
            put32(d, used ? quint32(sheet.firstRow) : 0);
            put32(d, used ? quint32(sheet.lastRow + 1) : 0);
            put16(d, used ? quint16(sheet.firstColumn) : 0);
            put16(d, used ? quint16(sheet.columns) : 0);
            put16(d, 0);
            record(stream, RecDimensions, d);
        }
        {
            QByteArray d;
            // gridlines, headers, zeros, default header colour, outline symbols; the
            // first sheet is also selected and shown
            put16(d, i == 0 ? 0x06B6 : 0x00B6);
            put16(d, 0);   // top row
            put16(d, 0);   // left column
            put16(d, 64);  // header colour
            put16(d, 0);
            put16(d, 0);   // page break preview zoom (default)
            put16(d, 0);   // normal zoom (default)
            put32(d, 0);
            record(stream, RecWindow2, d);
        }
        stream += sheet.cells;
        record(stream, RecEof, QByteArray());
    }
    return stream;
}

QByteArray XlsWriter::toBytes() const
{
    if (m_sheets.isEmpty()) {
        XlsWriter withSheet(*this);
        withSheet.addSheet(QStringLiteral("Sheet1"));
        return withSheet.toBytes();
    }
    return compoundFile(workbookStream());
}

void XlsWriter::save(const QString &path) const
{
    const QByteArray bytes = toBytes();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

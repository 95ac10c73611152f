/*
 * Checks the XLS writer and reader against each other and against two independent programs.
 * Workbooks built with XlsWriter are saved or turned into bytes, read back by XlsReader and
 * compared cell by cell, and the same files go through xlrd run as a Python subprocess and, when
 * it is installed, through LibreOffice's CSV conversion. Other tests patch single fields of a
 * written file, found by walking its records and its compound-file header, to check that the
 * reader refuses damage with a message naming the file. The rest check that both sides keep the
 * format's limits on rows, columns, text length and sheet names, and read a workbook written by
 * LibreOffice.
 */
#include "platform/Error.h"
#include "platform/DateTimes.h"
#include "platform/ExcelDate.h"
#include "platform/XlsReader.h"
#include "platform/XlsWriter.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sheet as rows of its full width, for comparing small sheets whole.
QList<QVariantList> rowsOf(const XlsReader &reader, int sheet)
{
    // Every row starts as columnCount invalid QVariants, so positions the reader did not list stay
    // invalid and every row comes out at the sheet's full width.
    QList<QVariantList> rows(reader.rowCount(sheet), QVariantList(reader.columnCount(sheet)));
    for (const XlsReader::Cell &cell : reader.cells(sheet))
        rows[cell.row][cell.column] = cell.value;
    return rows;
}

// Reads a workbook with xlrd (Debian's python3-xlrd), a reader independent of ours.
// Gives {"sheets": [{"name": ..., "rows": [[[type, value], ...], ...]}]} where type is
// xlrd's cell type (0 empty, 1 text, 2 number, 3 date, 4 boolean) and a date's value
// is "Y-M-D h:m:s" ("day N" for Excel's days before March 1900, which xlrd will not
// turn into dates).
const char *const XlrdScript = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = {"sheets": []}
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE:
                try:
                    value = "%d-%d-%d %d:%d:%d" % xlrd.xldate_as_tuple(value, book.datemode)
                except xlrd.xldate.XLDateAmbiguous:
                    value = "day %g" % value
            row.append([cell.ctype, value])
        rows.append(row)
    out["sheets"].append({"name": sheet.name, "rows": rows})
sys.stdout.write(json.dumps(out))
)PY";

// The script is passed with -c and the workbook path as its argument; a timeout of 120 s or a
// nonzero exit is recorded as a failed expectation, and the test carries on with whatever JSON
// could be parsed, an empty object if none.
QJsonObject readWithXlrd(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(XlrdScript), path});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Walks sheets, then rows, then the row, then the cell in the shape the script prints, giving the
// [type, value] pair.
QJsonArray xlrdCell(const QJsonObject &book, int sheet, int row, int col)
{
    return book[QStringLiteral("sheets")].toArray()[sheet].toObject()[QStringLiteral("rows")]
        .toArray()[row].toArray()[col].toArray();
}

const QString Chinese = QStringLiteral("摩托车销售与库存 帐套");
const QString Mixed = QStringLiteral("Café 😀 über");  // Latin-1 letters and a surrogate pair

// Three sheets: values of every kind, a sheet with a hole, an empty sheet.
XlsWriter sampleWorkbook()
{
    // The fourth data row holds an invalid QVariant and an empty QString, which both read back as
    // empty cells; the fifth has days on either side of the leap day Excel's numbering counts in
    // 1900.
    XlsWriter w;
    w.addSheet(QStringLiteral("数据"));
    w.addRow({QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("日期"), QStringLiteral("是否")});
    w.addRow({Chinese, 42, QDate(2024, 2, 29), true});
    w.addRow({Mixed, -3.25, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), false});
    w.addRow({QVariant(), 1e15, QTime(8, 30, 15), QString()});
    w.addRow({QStringLiteral("early"), 0, QDate(1900, 1, 1), QDate(1900, 3, 1)});
    // 31 characters, the longest name the writer accepts, as the refusal test shows with 31 and
    // 32.
    w.addSheet(QStringLiteral("Second sheet with 31 characters"));
    // An empty row, so the second sheet's values start in its second row.
    w.addRow({});
    w.addRow({QVariant(), QVariant(), Chinese});
    // A sheet with no rows at all, which must read back with none.
    w.addSheet(QStringLiteral("空"));
    return w;
}

}  // namespace

// Our own reader gives every number as a double, a boolean as 1.0 or 0.0, and dates, date-times
// and times as their Qt types.
TEST(Xls, WrittenWorkbookReadsBack)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sample.xls"));
    sampleWorkbook().save(path);

    XlsReader reader(path);
    EXPECT_EQ(reader.sheetNames(),
              QStringList({QStringLiteral("数据"), QStringLiteral("Second sheet with 31 characters"), QStringLiteral("空")}));

    const QList<QVariantList> &data = rowsOf(reader, 0);
    ASSERT_EQ(data.size(), 5);
    ASSERT_EQ(data[0].size(), 4);
    EXPECT_EQ(data[0][0], QVariant(QStringLiteral("名称")));
    EXPECT_EQ(data[1][0], QVariant(Chinese));
    EXPECT_EQ(data[1][1], QVariant(42.0));
    EXPECT_EQ(data[1][2], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(data[1][3], QVariant(1.0));  // booleans read as 1 and 0
    EXPECT_EQ(data[2][0], QVariant(Mixed));
    EXPECT_EQ(data[2][1], QVariant(-3.25));
    EXPECT_EQ(data[2][2], QVariant(db::dateTime(QDate(2023, 12, 31), QTime(23, 59, 58))));
    EXPECT_EQ(data[2][3], QVariant(0.0));
    EXPECT_FALSE(data[3][0].isValid());
    EXPECT_EQ(data[3][1], QVariant(1e15));
    EXPECT_EQ(data[3][2], QVariant(QTime(8, 30, 15)));
    EXPECT_FALSE(data[3][3].isValid());  // an empty text is an empty cell
    EXPECT_EQ(data[4][2], QVariant(QDate(1900, 1, 1)));
    EXPECT_EQ(data[4][3], QVariant(QDate(1900, 3, 1)));

    // The second sheet starts with an empty row; its size is that of the used range.
    const QList<QVariantList> &second = rowsOf(reader, 1);
    // Two rows of three columns: the used range reaches the second row and third column even
    // though the first row is empty.
    ASSERT_EQ(second.size(), 2);
    ASSERT_EQ(second[1].size(), 3);
    EXPECT_FALSE(second[0][2].isValid());
    EXPECT_EQ(second[1][2], QVariant(Chinese));
    EXPECT_TRUE(rowsOf(reader, 2).isEmpty());
    EXPECT_EQ(reader.sheetIndex(QStringLiteral("空")), 2);
    // sheetIndex gives -1 for a name no sheet has.
    EXPECT_EQ(reader.sheetIndex(QStringLiteral("none")), -1);
}

// The same sample through xlrd; the first element of each pair is xlrd's cell type.
TEST(Xls, WrittenWorkbookReadsBackThroughXlrd)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sample.xls"));
    sampleWorkbook().save(path);

    const QJsonObject book = readWithXlrd(path);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("数据"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Second sheet with 31 characters"));
    EXPECT_EQ(sheets[2].toObject()[QStringLiteral("name")].toString(), QStringLiteral("空"));

    auto cell = [&](int sheet, int row, int col) { return xlrdCell(book, sheet, row, col); };
    EXPECT_EQ(cell(0, 1, 0), QJsonArray({1, Chinese}));
    EXPECT_EQ(cell(0, 1, 1), QJsonArray({2, 42}));
    // A date at midnight prints zero time fields.
    EXPECT_EQ(cell(0, 1, 2), QJsonArray({3, QStringLiteral("2024-2-29 0:0:0")}));
    EXPECT_EQ(cell(0, 1, 3), QJsonArray({4, 1}));
    EXPECT_EQ(cell(0, 2, 0), QJsonArray({1, Mixed}));
    EXPECT_EQ(cell(0, 2, 1), QJsonArray({2, -3.25}));
    EXPECT_EQ(cell(0, 2, 2), QJsonArray({3, QStringLiteral("2023-12-31 23:59:58")}));
    EXPECT_EQ(cell(0, 2, 3), QJsonArray({4, 0}));
    // Only the type is checked for the empty cell: 0 means empty.
    EXPECT_EQ(cell(0, 3, 0)[0].toInt(), 0);
    EXPECT_EQ(cell(0, 3, 1), QJsonArray({2, 1e15}));
    // A time alone is a serial below 1, so xlrd's tuple has zero year, month and day.
    EXPECT_EQ(cell(0, 3, 2), QJsonArray({3, QStringLiteral("0-0-0 8:30:15")}));
    // The first Excel day is serial 1, which xlrd refuses to turn into a date, so the script
    // prints "day 1".
    EXPECT_EQ(cell(0, 4, 2), QJsonArray({3, QStringLiteral("day 1")}));
    EXPECT_EQ(cell(0, 4, 3), QJsonArray({3, QStringLiteral("1900-3-1 0:0:0")}));
    EXPECT_EQ(cell(1, 1, 2), QJsonArray({1, Chinese}));
    EXPECT_TRUE(sheets[2].toObject()[QStringLiteral("rows")].toArray().isEmpty());
}

TEST(Xls, WrittenWorkbookConvertsWithLibreOffice)
{
    // The test is skipped where soffice cannot be found on the search path.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sample.xls"));
    sampleWorkbook().save(path);

    // Every sheet to its own UTF-8 CSV file (token 12 = -1), "sample-<sheet>.csv", values
    // as shown (token 9).
    QProcess office;
    office.setWorkingDirectory(dir.path());
    // UserInstallation points at a profile inside dir, so the conversion runs with its own profile
    // rather than the user's.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.file(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                  QStringLiteral("--outdir"), dir.path(), path});
    // Waits up to 180 seconds for the conversion.
    ASSERT_TRUE(office.waitForFinished(180000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();

    // Reads one sheet's CSV; SkipEmptyParts drops blank lines, so an empty row disappears and the
    // last line of the second sheet is its one row of values.
    auto csv = [&](const QString &sheet) {
        QFile file(dir.file(QStringLiteral("sample-%1.csv").arg(sheet)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString() << " "
                                                    << office.readAllStandardOutput().toStdString();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList data = csv(QStringLiteral("数据"));
    ASSERT_GE(data.size(), 5);
    EXPECT_EQ(data[0].toStdString(), QStringLiteral("名称,数量,日期,是否").toStdString());
    // LibreOffice holds a boolean cell as the formula =TRUE() or =FALSE(), shown as 1 or 0.
    EXPECT_EQ(data[1].toStdString(), QStringLiteral("%1,42,2024-02-29,1").arg(Chinese).toStdString());
    EXPECT_EQ(data[2].toStdString(), QStringLiteral("%1,-3.25,2023-12-31 23:59:58,0").arg(Mixed).toStdString());
    // 1e15 prints as its whole digits, and both empty cells give empty fields.
    EXPECT_EQ(data[3].toStdString(), QStringLiteral(",1000000000000000,08:30:15,").toStdString());
    const QStringList second = csv(QStringLiteral("Second sheet with 31 characters"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.last().toStdString(), QStringLiteral(",,%1").arg(Chinese).toStdString());
}

// Thousands of distinct strings, some long enough to be split over CONTINUE records,
// Latin-1 and Chinese ones, come back unchanged through both readers.
TEST(Xls, LargeStringTableRoundTrips)
{
    // 6000 texts alternate between Latin and Chinese; every 97th also gets 1500 + i % 1000 filler
    // characters, between 1500 and 2499, so some strings must be split across records.
    QStringList texts;
    for (int i = 0; i < 6000; ++i) {
        QString t = i % 2 ? QStringLiteral("行%1：摩托车配件").arg(i) : QStringLiteral("row %1 part").arg(i);
        if (i % 97 == 0)
            t += QString(1500 + i % 1000, i % 2 ? QChar(0x5E10) : QLatin1Char('x'));
        texts.append(t);
    }
    // Texts with characters outside the basic plane, split over records at varying places.
    for (int i = 0; i < 9; ++i)
        texts.append(QString(i + 1, QLatin1Char('a')) + QString(QStringLiteral("😀")).repeated(1900 + 37 * i));
    XlsWriter w;
    w.addSheet(QStringLiteral("strings"));
    // 6009 texts make 2003 rows of three; the fourth column repeats the first, so the table also
    // holds a string used twice.
    for (int i = 0; i < texts.size(); i += 3)
        w.addRow({texts[i], texts.value(i + 1), texts.value(i + 2), texts[i]});  // repeated text too
    TempDir dir;
    const QString path = dir.file(QStringLiteral("strings.xls"));
    w.save(path);

    XlsReader reader(path);
    const QList<QVariantList> &rows = rowsOf(reader, 0);
    // Text i sits at row i / 3, column i % 3: text 7 is at row 2, column 1.
    ASSERT_EQ(rows.size(), 2003);
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(rows[i / 3][i % 3].toString(), texts[i]) << "string " << i;

    const QJsonObject book = readWithXlrd(path);
    const QJsonArray xlrdRows = book[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(xlrdRows.size(), 2003);
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(xlrdRows[i / 3].toArray()[i % 3].toArray()[1].toString(), texts[i]) << "string " << i;
}

// Texts up to Excel's limit spread over several CONTINUE records, through both readers.
TEST(Xls, LongTextsReadBack)
{
    // 10000 characters cycling through 500 consecutive CJK code points.
    QString chinese;
    for (int i = 0; i < 10000; ++i)
        chinese += QChar(0x4E00 + i % 500);
    // A Latin text of exactly the longest length the writer takes.
    const QString latin = QString(XlsWriter::MaxTextLength, QLatin1Char('x'));
    XlsWriter w;
    w.addRow({QStringLiteral("before"), chinese, QStringLiteral("after")});
    w.addRow({latin, QStringLiteral("end")});
    TempDir dir;
    const QString path = dir.file(QStringLiteral("long.xls"));
    w.save(path);

    const XlsReader reader(path);
    // The second row reads back three wide, its missing third cell invalid, because the sheet's
    // width is that of its widest row.
    EXPECT_EQ(rowsOf(reader, 0),
              QList<QVariantList>({{QStringLiteral("before"), chinese, QStringLiteral("after")},
                                   {latin, QStringLiteral("end"), QVariant()}}));

    const QJsonObject book = readWithXlrd(path);
    EXPECT_EQ(xlrdCell(book, 0, 0, 1), QJsonArray({1, chinese}));
    EXPECT_EQ(xlrdCell(book, 0, 0, 2), QJsonArray({1, QStringLiteral("after")}));
    EXPECT_EQ(xlrdCell(book, 0, 1, 0), QJsonArray({1, latin}));
    EXPECT_EQ(xlrdCell(book, 0, 1, 1), QJsonArray({1, QStringLiteral("end")}));
}

// A full sheet makes a file of several megabytes whose allocation table needs more
// sectors than the header can list.
TEST(Xls, FullSheetRoundTripsAndTheRowAfterIsRefused)
{
    // Fills the sheet to XlsWriter::MaxRows rows of eight numbers each; one more row must throw.
    XlsWriter w;
    w.addSheet(QStringLiteral("big"));
    for (int r = 0; r < XlsWriter::MaxRows; ++r)
        w.addRow({r, r * 0.5, r * 2, r * 3, r * 4, r * 5, r * 6, r * 7});
    EXPECT_THROW(w.addRow({1}), Error);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("big.xls"));
    w.save(path);
    // The header lists 109 FAT sectors and each maps 128 sectors of 512 bytes, so a file above 109
    // × 128 × 512 = 7,135,232 bytes needs FAT sectors the header cannot list.
    EXPECT_GT(QFile(path).size(), 109 * 128 * 512);

    XlsReader reader(path);
    const QList<QVariantList> &rows = rowsOf(reader, 0);
    ASSERT_EQ(rows.size(), XlsWriter::MaxRows);
    // Checks values in the last row, index 65535.
    EXPECT_EQ(rows[65535][1], QVariant(65535 * 0.5));
    EXPECT_EQ(rows[65535][7], QVariant(65535.0 * 7));

    const QJsonObject book = readWithXlrd(path);
    const QJsonArray xlrdRows = book[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(xlrdRows.size(), XlsWriter::MaxRows);
    EXPECT_EQ(xlrdRows[65535].toArray()[7].toArray()[1].toDouble(), 65535.0 * 7);
}

// Each name is tried after a sheet "data" exists: empty, 32 characters, ones holding /, [ ], : or
// a leading quote, and "DATA", which differs from "data" only by case.
TEST(Xls, WriterRefusesWhatTheFormatCannotHold)
{
    const QString longName(32, QLatin1Char('n'));
    for (const QString &name : {QString(), longName, QStringLiteral("a/b"), QStringLiteral("a[1]"),
                                QStringLiteral("x:y"), QStringLiteral("'q"), QStringLiteral("DATA")}) {
        XlsWriter w;
        w.addSheet(QStringLiteral("data"));
        EXPECT_THROW(w.addSheet(name), Error) << name.toStdString();
    }
    XlsWriter w;
    // 31 characters is accepted.
    w.addSheet(QString(31, QLatin1Char('n')));
    // One character past MaxTextLength throws, as does one column past MaxColumns.
    EXPECT_THROW(w.addRow({QString(XlsWriter::MaxTextLength + 1, QLatin1Char('t'))}), Error);
    QVariantList wide(XlsWriter::MaxColumns + 1, QVariant(1));
    EXPECT_THROW(w.addRow(wide), Error);
    // Empty cells beyond the last column do no harm.
    QVariantList trailing(XlsWriter::MaxColumns + 5);
    trailing[0] = 1;
    EXPECT_NO_THROW(w.addRow(trailing));

    TempDir dir;
    // Saving must throw an Error whose text holds the expected fragment; reaching FAIL means
    // nothing was thrown.
    try {
        w.save(dir.file(QStringLiteral("missing/folder/out.xls")));
        FAIL() << "saving into a missing folder must fail";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("无法写入文件"))) << e.text().toStdString();
    }
}

TEST(Xls, ReaderRefusesWhatIsNotAWorkbook)
{
    TempDir dir;
    // Writes the bytes into dir and returns the full path, which the messages must name.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    XlsWriter w;
    w.addRow({QStringLiteral("text")});
    const QByteArray workbook = w.toBytes();
    QByteArray noWorkbook = workbook;
    // Renames the UTF-16LE directory entry name "Workbook" to another name of the same length,
    // leaving a compound file without a Workbook stream.
    noWorkbook.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16), QByteArray("D\0a\0t\0a\0b\0o\0o\0k\0", 16));

    // Each case must fail with the given fragment and the file's path; the cut file keeps 1536
    // bytes, the header and the first two sectors.
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {write(QStringLiteral("notes.xls"), "SQL语法,备注\nselect 1,none\n"), QStringLiteral("不是Excel 97-2003工作簿")},
        {write(QStringLiteral("empty.xls"), QByteArray()), QStringLiteral("不是Excel 97-2003工作簿")},
        {write(QStringLiteral("other.xls"), noWorkbook), QStringLiteral("不是Excel 97-2003工作簿")},
        {write(QStringLiteral("cut.xls"), workbook.left(1536)), QStringLiteral("Excel")},
        {dir.file(QStringLiteral("missing.xls")), QStringLiteral("不存在")},
    };
    // Getting past the constructor counts as a failure, since the reader checks the file while it
    // is built.
    for (const auto &c : cases) {
        try {
            XlsReader reader(c.file);
            ADD_FAILURE() << "read " << c.file.toStdString();
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(c.message)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(c.file))) << e.text().toStdString();
        }
    }
}

namespace {

// The file offset of the nth record of a type in a workbook our writer made: its stream
// starts right after the header and holds the records one after the other.
qsizetype recordAt(const QByteArray &file, quint16 type, int nth = 0)
{
    // Records start at 512, each a little-endian 2-byte type and 2-byte size followed by size
    // bytes, so the next starts 4 + size further on; with nth = 1 the first match only counts down
    // and the second is returned.
    for (qsizetype at = 512; at + 4 <= file.size();) {
        const quint16 t = qFromLittleEndian<quint16>(file.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(file.constData() + at + 2);
        if (t == type && nth-- == 0)
            return at;
        if (t == 0 && size == 0)
            break;  // the padding after the last sheet
        at += 4 + size;
    }
    // 0 points into the header, so a record that is not found shows up both here and in the case
    // that used it.
    ADD_FAILURE() << "no record " << type;
    return 0;
}

// Writes v little-endian at byte offset at; the caller keeps the two or four bytes inside the
// buffer.
void set16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void set32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Our writer's layout: header, workbook stream, one directory sector, the FAT.
qsizetype fatAt(const QByteArray &file) { return 512 * (qsizetype(qFromLittleEndian<quint32>(file.constData() + 76)) + 1); }
// The header word at 48 is the directory's first sector number; sector n starts at 512 × (n + 1),
// after the 512-byte header.
quint32 directorySector(const QByteArray &file) { return qFromLittleEndian<quint32>(file.constData() + 48); }

}  // namespace

// Workbooks damaged in one place (the kinds that crashed FreeXL among them): every one gives a
// message that names the file and what is wrong, none crashes or allocates without bound.
TEST(Xls, DamagedWorkbooksGiveAClearErrorNamingTheFile)
{
    // One sheet with a text, a number and a date, which must read cleanly from bytes before any
    // damage is done.
    XlsWriter w;
    w.addSheet(QStringLiteral("data"));
    w.addRow({QStringLiteral("text"), 1, QDate(2024, 1, 2)});
    const QByteArray good = w.toBytes();
    ASSERT_NO_THROW(XlsReader(good, QStringLiteral("good.xls")));

    using Damage = std::function<void(QByteArray &)>;
    // Each case patches one field of a copy. Offsets count from a record's start, past its 4-byte
    // head: the SST flag byte at +4+10 follows two 32-bit counts and a 16-bit length, DIMENSION's
    // row end is at +8 and its column end at +14, and a zero-based cell column 256 is reported as
    // 257, one past 256. Zero in FAT entry 0 makes the stream's first sector point to itself, and
    // a stream's size sits at byte 120 of the second 128-byte directory entry.
    const struct {
        const char *name;
        Damage damage;
        QString message;
    } cases[] = {
        {"flipped shared-string flag byte", [](QByteArray &b) { b[recordAt(b, 0x00FC) + 4 + 10] = 0x01; },
         QStringLiteral("已损坏，无法读取：SST记录中的文本被截断")},
        {"FAT chain of the workbook stream loops", [](QByteArray &b) { set32(b, fatAt(b), 0); },
         QStringLiteral("扇区链出现循环")},
        {"FAT chain points beyond the file", [](QByteArray &b) { set32(b, fatAt(b) + 4, 0x00FFFFFF); },
         QStringLiteral("扇区链含有无效的扇区号16777215")},
        {"directory chain loops",
         [](QByteArray &b) { set32(b, fatAt(b) + 4 * directorySector(b), directorySector(b)); },
         QStringLiteral("目录的扇区链出现循环")},
        {"512-byte file", [](QByteArray &b) { b.truncate(512); }, QStringLiteral("文件只有文件头")},
        {"FAT sector count beyond the file", [](QByteArray &b) { set32(b, 44, 0x0FFFFFFF); },
         QStringLiteral("分配表的扇区数无效")},
        {"stream longer than the file",
         [](QByteArray &b) { set32(b, 512 * (qsizetype(directorySector(b)) + 1) + 128 + 120, 0x7FFFFFFF); },
         QStringLiteral("流“Workbook”的长度超出文件")},
        {"DIMENSION of 130 million rows", [](QByteArray &b) { set32(b, recordAt(b, 0x0200) + 8, 130000000); },
         QStringLiteral("工作表“data”的尺寸(130000000行×3列)超出Excel的限制(65536行×256列)")},
        {"DIMENSION of 300 columns", [](QByteArray &b) { set16(b, recordAt(b, 0x0200) + 14, 300); },
         QStringLiteral("超出Excel的限制")},
        {"shared string beyond the table", [](QByteArray &b) { set32(b, recordAt(b, 0x00FD) + 10, 7); },
         QStringLiteral("引用了不存在的共享字符串7")},
        {"sheet offset beyond the stream", [](QByteArray &b) { set32(b, recordAt(b, 0x0085) + 4, 0x00FFFFFF); },
         QStringLiteral("工作表“data”的位置无效")},
        {"record longer than the stream", [](QByteArray &b) { set16(b, recordAt(b, 0x00FC) + 2, 0xFFFF); },
         QStringLiteral("记录超出工作簿流的末尾")},
        {"cell column beyond 256", [](QByteArray &b) { set16(b, recordAt(b, 0x0203) + 6, 256); },
         QStringLiteral("单元格列号257超出Excel的最大列数256")},
        {"password protected", [](QByteArray &b) { set16(b, recordAt(b, 0x00DA), 0x002F); },
         QStringLiteral("有密码保护")},
        {"Excel 95 workbook", [](QByteArray &b) { set16(b, recordAt(b, 0x0809) + 4, 0x0500); },
         QStringLiteral("Excel 95或更早版本的工作簿")},
    };
    TempDir dir;
    // Every case writes to the same path; Truncate makes sure no tail of a longer earlier file
    // remains.
    for (const auto &c : cases) {
        QByteArray bytes = good;
        // The password case changes the type field of a record itself, so the reader meets a
        // record of type 0x002F where another stood.
        c.damage(bytes);
        const QString path = dir.file(QStringLiteral("damaged.xls"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        try {
            XlsReader reader(path);
            ADD_FAILURE() << c.name << ": read";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(c.message)) << c.name << ": " << e.text().toStdString();
            // The path is expected in native separators, as QDir::toNativeSeparators gives it.
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path))) << c.name << ": " << e.text().toStdString();
        }
    }
}

// A DIMENSION that claims rows but no columns builds no rows; one that claims more rows
// than hold values gives the empty rows the file says it has, sharing one empty row.
TEST(Xls, SheetExtentFollowsDimensionWithinTheLimits)
{
    XlsWriter w;
    w.addSheet(QStringLiteral("empty"));
    w.addSheet(QStringLiteral("one"));
    w.addRow({QStringLiteral("x")});
    QByteArray bytes = w.toBytes();
    // +8 is the row end in the first DIMENSION record; with zero columns, 65536 claimed rows must
    // build nothing.
    set32(bytes, recordAt(bytes, 0x0200, 0) + 8, 65536);  // "empty": 65536 rows, 0 columns
    // The second sheet's record claims 65536 rows of one column, so the reader gives 65536 rows,
    // the first holding "x".
    set32(bytes, recordAt(bytes, 0x0200, 1) + 8, 65536);  // "one": 65536 rows, 1 column

    const XlsReader reader(bytes, QStringLiteral("extent.xls"));
    EXPECT_TRUE(rowsOf(reader, 0).isEmpty());
    ASSERT_EQ(rowsOf(reader, 1).size(), 65536);
    EXPECT_EQ(rowsOf(reader, 1).first(), QVariantList({QStringLiteral("x")}));
    // QVariantList(1) is one invalid QVariant, the shape of every empty row the file claims.
    EXPECT_EQ(rowsOf(reader, 1).last(), QVariantList(1));
}

// A sheet that claims every row and column with one cell per row at the last column
// is held as the cells it has: the reader once gave each row all 256 columns.
TEST(Xls, MemoryFollowsTheCellsTheFileHolds)
{
    // Each row fills only its last column, so the sheet spans every row and column but holds one
    // cell per row.
    XlsWriter w;
    QVariantList row(XlsReader::MaxColumns);
    for (int r = 0; r < XlsWriter::MaxRows; ++r) {
        row.last() = r;
        w.addRow(row);
    }
    const XlsReader reader(w.toBytes(), QStringLiteral("sparse.xls"));
    EXPECT_EQ(reader.rowCount(0), XlsReader::MaxRows);
    EXPECT_EQ(reader.columnCount(0), XlsReader::MaxColumns);
    // cells() holds one entry per filled cell, not per position, so its size equals the row count.
    EXPECT_EQ(reader.cells(0).size(), size_t(XlsReader::MaxRows));
    EXPECT_EQ(reader.cell(0, 65535, 255), QVariant(65535.0));
    // cell gives an invalid QVariant for an empty position and for a row past the sheet.
    EXPECT_FALSE(reader.cell(0, 65535, 254).isValid());
    EXPECT_FALSE(reader.cell(0, 70000, 0).isValid());
}

// Excel's day numbers count a 29 February 1900 that never was, but 2100 is no leap year.
TEST(Xls, DatesReadBackAsWrittenAcrossTheCenturies)
{
    // Days at the ends of Excel's range and around the leap-year rules: the century not divisible
    // by 400 has no leap day, the one divisible by 400 has one.
    const QDate dates[] = {QDate(1900, 1, 1), QDate(1900, 2, 28), QDate(1900, 3, 1), QDate(2000, 2, 29),
                           QDate(2099, 12, 31), QDate(2100, 2, 28), QDate(2100, 3, 1), QDate(2400, 2, 29),
                           QDate(9999, 12, 31)};
    XlsWriter w;
    for (const QDate &d : dates)
        w.addRow({d, QDateTime(d, QTime(12, 0, 1))});
    TempDir dir;
    const QString path = dir.file(QStringLiteral("dates.xls"));
    w.save(path);

    const XlsReader reader(path);
    const QJsonObject book = readWithXlrd(path);
    for (int i = 0; i < int(std::size(dates)); ++i) {
        const QDate &d = dates[i];
        EXPECT_EQ(rowsOf(reader, 0).at(i).at(0), QVariant(d)) << d.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(rowsOf(reader, 0).at(i).at(1), QVariant(db::dateTime(d, QTime(12, 0, 1))));
        if (d.year() > 1900 || d.month() > 2) {  // xlrd will not date Excel's first two months
            EXPECT_EQ(xlrdCell(book, 0, i, 0)[1].toString(),
                      QStringLiteral("%1-%2-%3 0:0:0").arg(d.year()).arg(d.month()).arg(d.day()));
        }
    }
    // serialDay and dateOfSerial are inverses here; with the second argument true, serial 0 is the
    // first day of the 1904 system, and one past LastSerialDay has no date.
    EXPECT_EQ(excel::serialDay(QDate(2100, 3, 1)), 73110);
    EXPECT_EQ(excel::dateOfSerial(73110), QDate(2100, 3, 1));
    EXPECT_EQ(excel::dateOfSerial(0, true), QDate(1904, 1, 1));
    EXPECT_FALSE(excel::dateOfSerial(excel::LastSerialDay + 1).isValid());
}

// A workbook LibreOffice wrote (from libreoffice.fods, by soffice --headless --convert-to
// xls): its numbers as RK and MULRK records, formulas with their results, dates in its
// own formats.
TEST(Xls, LibreOfficeWorkbookReadsWithFormulaResults)
{
    // CONSOLE_SOURCE_DIR is a string macro joined to the relative path, so the file is read from
    // the source tree.
    const XlsReader reader(QStringLiteral(CONSOLE_SOURCE_DIR "/tests/platform/xls/libreoffice.xls"));
    ASSERT_EQ(reader.sheetNames(), QStringList({QStringLiteral("公式"), QStringLiteral("Sheet2")}));
    const QList<QVariantList> &rows = rowsOf(reader, 0);
    ASSERT_EQ(rows.size(), 4);
    // The empty fifth cell comes from padding the row to the sheet's width of five.
    EXPECT_EQ(rows[0], QVariantList({QStringLiteral("名称"), 7.0, 2.5, 123456789.0, QVariant()}));
    // =B1*6, a text formula, =1<2, ="" and =1/0 (an error reads as empty)
    EXPECT_EQ(rows[1], QVariantList({42.0, QStringLiteral("摩托车"), 1.0, QVariant(), QVariant()}));
    // LibreOffice's own date formats still come back as a date, a date-time and a time, beside the
    // plain numbers 0 and -0.01.
    EXPECT_EQ(rows[2], QVariantList({QDate(2100, 3, 1), db::dateTime(QDate(2024, 2, 29), QTime(13, 45, 30)),
                                     QTime(8, 30, 15), 0.0, -0.01}));
    // elapsed times ("[HH]:MM:SS") keep their days: 36:00:00 is a day and a half
    EXPECT_EQ(rows[3], QVariantList({db::dateTime(QDate(1899, 12, 31), QTime(12, 0)),
                                     db::dateTime(QDate(1899, 12, 30), QTime(0, 30)), QVariant(), QVariant(), QVariant()}));
    // Sheet2 has a single value in its second column, so its one row starts with an invalid cell.
    EXPECT_EQ(rowsOf(reader, 1), QList<QVariantList>({QVariantList({QVariant(), QStringLiteral("x")})}));
}

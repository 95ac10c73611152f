// The readers of foreign tables, on files written by other programs, and on damaged ones.

#include "platform/TableFixtures.h"
#include "platform/DateTimes.h"
#include "support/Bytes.h"

#include "platform/ConnectionString.h"
#include "platform/Error.h"
#include "platform/TableReader.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

using namespace tablefile;

namespace {

// Lists the reader's field names in their order.
QStringList names(const TableReader &r)
{
    QStringList out;
    for (const db::Field &f : r.fields())
        out << f.name;
    return out;
}

// Reads every remaining row from the reader's current position, each row as one value per field,
// until next() returns false.
std::vector<std::vector<QVariant>> rowsOf(TableReader &r)
{
    std::vector<std::vector<QVariant>> rows;
    while (r.next()) {
        std::vector<QVariant> row;
        for (size_t i = 0; i < r.fields().size(); ++i)
            row.push_back(r.value(int(i)));
        rows.push_back(row);
    }
    return rows;
}

// The text of the Error that f throws; empty when it throws none.
template <class F>
QString errorOf(F f)
{
    // Only Error is caught here; any other exception propagates and fails the test.
    try {
        f();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

// Visual FoxPro with a memo file and every binary kind, and a dBase III table with a
// .dbt memo, both written by python3-dbf; texts in GBK (936) and Big5 (950).
const char *const DbfScript = R"PY(
import dbf, datetime, sys
d = sys.argv[1]
t = dbf.Table(d + '/vfp.dbf', 'name C(20); note M; qty I; price Y; stamp T; ratio B; born D; ok L; amount N(10,2); big N(12,0)', dbf_type='vfp', codepage='cp936')
t.open(dbf.READ_WRITE)
t.append(('名称一', '很长的备注' * 300, 42, 12.5, datetime.datetime(2024, 3, 5, 14, 7, 9), 2.5, datetime.date(2020, 1, 2), True, 123.45, 98765432101))
t.append(('B', None, -1, -0.5, None, 0.0, None, False, None, None))
t.append(('deleted', None, 0, 0, None, 0.0, None, False, 0, 0))
dbf.delete(t[2])
t.close()
t = dbf.Table(d + '/big5.dbf', 'name C(20); note M; amount N(8,0)', dbf_type='db3', codepage='cp950')
t.open(dbf.READ_WRITE)
t.append(('繁體字', '備註文字', 7))
t.close()
)PY";

// Each test of this fixture gets a fresh temporary folder in which the script writes vfp.dbf with
// its .fpt memo and big5.dbf with its .dbt memo.
class DbfReaderTest : public ::testing::Test {
protected:
    // The folder's path is the script's first argument, and a failing script throws and so fails
    // the test.
    void SetUp() override { fixtures::runPython(QString::fromUtf8(DbfScript), {dir.path()}); }
    TempDir dir;
};

TEST_F(DbfReaderTest, VisualFoxProEveryKindWithMemo)
{
    auto r = openDbf(dir.file("vfp.dbf"));
    // The names come back in upper case, though the script gave them in lower case.
    EXPECT_EQ(names(*r), QStringList({"NAME", "NOTE", "QTY", "PRICE", "STAMP", "RATIO", "BORN", "OK", "AMOUNT", "BIG"}));
    using K = db::FieldKind;
    // The kinds follow the script's field types in order: C, M, I, Y, T, B, D, L, N(10,2) and
    // N(12,0). The numeric field with decimals reads as Bcd, and the 12-digit one without decimals
    // reads as LargeInt.
    const std::vector<K> kinds{K::FixedText, K::Memo, K::Integer, K::Currency, K::DateTime,
                               K::Float, K::Date, K::Boolean, K::Bcd, K::LargeInt};
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(r->fields()[i].kind, kinds[i]) << i;
    EXPECT_EQ(r->recordCount(), 3);  // the deleted record counts in the header

    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 2u);  // but is not read
    const auto &a = rows[0];
    EXPECT_EQ(a[0].toString(), QStringLiteral("名称一"));
    EXPECT_EQ(a[1].toString(), QStringLiteral("很长的备注").repeated(300));
    EXPECT_EQ(a[2].toInt(), 42);
    // Currency is scaled by 10000, so 12.5 is 125000 and, further down, -0.5 is -5000.
    EXPECT_EQ(a[3].value<db::Currency>(), db::Currency::fromScaled(125000));
    EXPECT_EQ(a[4].toDateTime(), db::dateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_DOUBLE_EQ(a[5].toDouble(), 2.5);
    EXPECT_EQ(a[6].toDate(), QDate(2020, 1, 2));
    EXPECT_EQ(a[7].toBool(), true);
    EXPECT_DOUBLE_EQ(a[8].toDouble(), 123.45);
    // 98765432101 is too large for a 32-bit int, so LargeInt must keep all eleven digits as a
    // 64-bit value.
    EXPECT_EQ(a[9].toLongLong(), 98765432101LL);
    const auto &b = rows[1];
    EXPECT_EQ(b[0].toString(), QStringLiteral("B"));
    // A memo left as None may read as invalid or as an empty text, and either one passes.
    EXPECT_FALSE(b[1].isValid() && !b[1].toString().isEmpty());
    EXPECT_EQ(b[2].toInt(), -1);
    EXPECT_EQ(b[3].value<db::Currency>(), db::Currency::fromScaled(-5000));
    // An unset datetime or date reads as an invalid QVariant, not as a zero date.
    EXPECT_FALSE(b[4].isValid());
    EXPECT_FALSE(b[6].isValid());
    EXPECT_EQ(b[7].toBool(), false);

    // Read again from the start.
    r->restart();
    // The deleted record is skipped again on the second pass.
    EXPECT_EQ(rowsOf(*r).size(), 2u);
}

TEST_F(DbfReaderTest, Big5TableWithDbaseThreeMemo)
{
    // The language driver byte names Big5, whatever the fallback says.
    auto r = openDbf(dir.file("big5.dbf"), CodePage::Gbk);
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("繁體字"));
    // The dBase III memo comes from the .dbt file and is decoded with the same Big5 code page.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("備註文字"));
    EXPECT_EQ(rows[0][2].toInt(), 7);
}

// A dBase III memo runs to its end mark: one without a mark before the end of its file,
// or within a sane length, is refused at once instead of read on for every record.
TEST_F(DbfReaderTest, DbaseThreeMemoWithoutItsEndMarkIsRefused)
{
    // The file must be longer than 512 bytes, because the first 512-byte block of a dBase III memo
    // file is its header and the memo text lies beyond it.
    const QByteArray memo = readBytes(dir.file("big5.dbt"));
    ASSERT_GT(memo.size(), 512);
    QByteArray unmarked = memo;
    // Replacing every 0x1A byte removes the end marks, so the memo runs on to the end of the file.
    unmarked.replace('\x1A', 'x');
    const struct {
        const char *name;
        QByteArray memo;
        const char *fault;
    } cases[] = {
        {"ends", unmarked, "到备注文件末尾仍没有结束标记"},
        {"long", unmarked + QByteArray(2 * 1024 * 1024, 'x'), "超过1048576字节仍没有结束标记"},
    };
    // Each case copies the table under the case's name and puts the damaged memo beside it as the
    // matching .dbt.
    for (const auto &c : cases) {
        QFile::copy(dir.file("big5.dbf"), dir.file(QStringLiteral("%1.dbf").arg(QLatin1String(c.name))));
        writeBytes(dir.file(QStringLiteral("%1.dbt").arg(QLatin1String(c.name))), c.memo);
        // The error may come from opening or from reading, and it must name both the fault and the
        // NOTE field.
        const QString text = errorOf([&] {
            auto r = openDbf(dir.file(QStringLiteral("%1.dbf").arg(QLatin1String(c.name))));
            rowsOf(*r);
        });
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.fault))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("NOTE"))) << c.name << ": " << text.toStdString();
    }
}

TEST_F(DbfReaderTest, TableWithoutCodePageUsesTheChoice)
{
    // Clear the language driver byte: the texts follow the chosen code page.
    QByteArray bytes = readBytes(dir.file("big5.dbf"));
    ASSERT_FALSE(bytes.isEmpty());
    // Offset 29 is that byte in the dBase header. With it zero, Big5 reads the name correctly,
    // while GBK decodes the same bytes into other characters.
    bytes[29] = 0;
    writeBytes(dir.file("plain.dbf"), bytes);
    QFile::copy(dir.file("big5.dbt"), dir.file("plain.dbt"));
    auto big5 = openDbf(dir.file("plain.dbf"), CodePage::Big5);
    ASSERT_TRUE(big5->next());
    EXPECT_EQ(big5->value(0).toString(), QStringLiteral("繁體字"));
    auto gbk = openDbf(dir.file("plain.dbf"), CodePage::Gbk);
    ASSERT_TRUE(gbk->next());
    EXPECT_NE(gbk->value(0).toString(), QStringLiteral("繁體字"));
}

// A damaged file is refused with a text that names the file and the fault.
TEST_F(DbfReaderTest, DamagedFilesAreNamedWithTheirFault)
{
    // Each case damages a copy of the good VFP table in one place and expects a text that names
    // the file and the fault.
    const QByteArray good = readBytes(dir.file("vfp.dbf"));
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char *name;
        std::function<QByteArray(QByteArray)> damage;
        const char *fault;
        // False for the case that must find no .fpt beside the table.
        bool keepMemo = true;
    };
    const std::vector<Case> cases{
        {"truncated", [](QByteArray b) { return b.left(b.size() - 80); }, "截断"},
        {"short", [](QByteArray b) { return b.left(20); }, "文件太短"},
        {"header", [](QByteArray b) { b[0] = 'P'; return b; }, "文件头"},
        {"count", [](QByteArray b) { b[4] = char(0xFF); b[5] = char(0xFF); return b; }, "记录数"},
        {"width", [](QByteArray b) { b[32 + 32 * 2 + 16] = 9; return b; }, "宽度"},  // I of width 9
        {"type", [](QByteArray b) { b[32 + 11] = 'Z'; return b; }, "类型"},
        {"memo", [](QByteArray b) { return b; }, "备注文件", false},
        {"block", [](QByteArray b) {
             // the first record's memo points far past the memo file
             const int header = uchar(b[8]) | (uchar(b[9]) << 8);
             // The record starts after the header length, read little-endian from bytes 8 and 9,
             // and one deletion flag byte. Skipping the 20 bytes of NAME C(20) reaches NOTE's
             // four-byte block number, whose first and fourth bytes are set high.
             b[header + 1 + 20] = char(0xFF);
             b[header + 1 + 23] = char(0x7F);
             return b;
         }, "备注"},
    };
    for (const Case &c : cases) {
        const QString path = dir.file(QStringLiteral("%1.dbf").arg(QLatin1String(c.name)));
        // Each damaged copy gets the case's name, so every message can be checked for its own
        // path.
        writeBytes(path, c.damage(good));
        if (c.keepMemo)
            QFile::copy(dir.file("vfp.fpt"), dir.file(QStringLiteral("%1.fpt").arg(QLatin1String(c.name))));
        const QString text = errorOf([&] {
            auto r = openDbf(path);
            rowsOf(*r);
        });
        // The path is expected with native separators, as the user would see it.
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.fault))) << c.name << ": " << text.toStdString();
    }
    // A missing file throws too, with its own fault text.
    EXPECT_TRUE(errorOf([&] { openDbf(dir.file("missing.dbf")); }).contains(QStringLiteral("不存在")));
}

// Inputs the fuzzer found, kept as small fixtures: each is refused with its name, or
// read, never a crash or a hang. keyfields.db: more primary key fields than fields, on
// which pxlib spins for ever while it opens the file; encrypted.db: a table marked
// encrypted, the same; encrypted-common-header.db: a version 7 table marked encrypted
// only in the common header, where pxlib looks first, the same; number-width.db: a
// number field wider than 8 bytes, which pxlib copies into a double on its stack;
// refused-after-open.db: refused once pxlib had opened it, which leaked pxlib's document
// (seen under LeakSanitizer in fuzz/run). A table's .mb file, when kept, lies beside it.
TEST(ReaderFuzzFindings, AreRefusedCleanly)
{
    // CONSOLE_SOURCE_DIR points into the source tree, so the kept findings are read where they
    // are.
    const QDir found(QStringLiteral(CONSOLE_SOURCE_DIR "/tests/platform/fuzz-findings"));
    const QStringList files = found.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.db")}, QDir::Files);
    // An empty folder would let the loop pass without testing anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        const QString path = found.filePath(name);
        try {
            // The suffix picks the reader: .dbf for dBase and .db for Paradox.
            auto r = name.endsWith(QLatin1String(".dbf")) ? openDbf(path) : openParadox(path);
            // Every value of every row is fetched, so field decoding is exercised and not only the
            // header.
            while (r->next())
                for (size_t i = 0; i < r->fields().size(); ++i)
                    r->value(int(i));
        } catch (const Error &e) {
            // Throwing is allowed, but the message must carry the file's path; anything other than
            // Error, or a crash or a hang, fails the test.
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path))) << e.text().toStdString();
        }
    }
}

TEST(DbfReaderLibreOffice, ReadsATableLibreOfficeWrote)
{
    TempDir dir;
    // The CSV is written in UTF-8, and the converted .dbf comes out beside it in the same folder.
    const QString csv = dir.file("goods.csv");
    writeBytes(csv, QStringLiteral("code,name,price\nA1,摩托车,12.5\nB2,头盔,3\n").toUtf8());
    // LibreOffice writes UTF-8 texts (76) and no language driver byte: the choice decides.
    const QString dbfPath = fixtures::convertWithLibreOffice(csv, QStringLiteral("dbf:dBase:76"), QStringLiteral("dbf"));
    auto r = openDbf(dbfPath, CodePage::Utf8);
    EXPECT_EQ(names(*r), QStringList({"CODE", "NAME", "PRICE"}));
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("A1"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("摩托车"));
    // PRICE holds 12.5 and 3 in one numeric column, and the first value reads back as 12.5.
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 12.5);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("头盔"));
}

TEST(ExcelSheetReader, FirstRowNamesTheColumns)
{
    TempDir dir;
    const QString csv = dir.file("sheet.csv");
    // The header row leaves the third column unnamed, and the second data row leaves the second
    // column empty.
    writeBytes(csv, QStringLiteral("code,名称,\nA1,摩托车,x\nB2,,y\n").toUtf8());
    const QString xls = fixtures::convertWithLibreOffice(csv, QStringLiteral("xls:MS Excel 97"), QStringLiteral("xls"));
    // The sheet takes the CSV's base name.
    EXPECT_EQ(excelSheetNames(xls), QStringList({"sheet"}));
    auto r = openExcelSheet(xls, QStringLiteral("sheet"));
    // An unnamed header cell is named F followed by its 1-based column number, so the third one is
    // F3.
    EXPECT_EQ(names(*r), QStringList({"code", "名称", "F3"}));
    // The header row is not counted, which leaves two data rows.
    EXPECT_EQ(r->recordCount(), 2);
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("摩托车"));
    // An empty cell reads as an invalid QVariant, not as an empty string.
    EXPECT_FALSE(rows[1][1].isValid());
    EXPECT_EQ(rows[1][2].toString(), QStringLiteral("y"));
    // An unknown sheet name throws, and the text names that sheet.
    EXPECT_TRUE(errorOf([&] { openExcelSheet(xls, QStringLiteral("none")); }).contains(QStringLiteral("none")));
}

TEST(ParadoxReader, ReadsGbkAndBig5Tables)
{
    TempDir dir;
    using fixtures::PxColumn;
    const std::vector<PxColumn> columns{{"code", pxfAlpha, 10}, {"name", pxfAlpha, 20}, {"qty", pxfLong, 4},
                                        {"price", pxfNumber, 8}, {"born", pxfDate, 4}, {"ok", pxfLogical, 1}};
    struct Case {
        const char *file;
        int codePage;
        const char *iconvName;
        QString name;
    };
    // Each case writes the same columns in one code page: 936 goes with GBK for iconv, and 950
    // goes with BIG5.
    for (const Case &c : {Case{"gbk.db", 936, "GBK", QStringLiteral("摩托车")}, Case{"big5.db", 950, "BIG5", QStringLiteral("機車頭盔")}}) {
        QByteArray encoded;
        {
            QProcess p;  // iconv: the bytes as the other program would store them
            p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                              QLatin1String(c.iconvName)});
            p.write(c.name.toUtf8());
            p.closeWriteChannel();
            // Waits with Qt's default timeout, then takes the name's bytes in the target code page
            // from iconv's output.
            p.waitForFinished();
            encoded = p.readAllStandardOutput();
        }
        const QString path = dir.file(QLatin1String(c.file));
        // The second row leaves every field except code empty, and writeParadox stores those empty
        // fields as NULL.
        fixtures::writeParadox(path, columns,
                               {{"A1", encoded, "42", "12.5", "2020-01-02", "1"}, {"B2", "", "", "", "", ""}},
                               c.codePage);
        // Windows-1252 serves only as the fallback: the code page stored in the file takes
        // precedence, so both names decode correctly.
        auto r = openParadox(path, CodePage::Windows1252);
        EXPECT_EQ(names(*r), QStringList({"code", "name", "qty", "price", "born", "ok"}));
        EXPECT_EQ(r->recordCount(), 2);
        const auto rows = rowsOf(*r);
        ASSERT_EQ(rows.size(), 2u) << c.file;
        EXPECT_EQ(rows[0][0].toString(), QStringLiteral("A1"));
        EXPECT_EQ(rows[0][1].toString(), c.name) << c.file;
        EXPECT_EQ(rows[0][2].toInt(), 42);
        EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 12.5);
        // The date was written as a day count and reads back as the same calendar date.
        EXPECT_EQ(rows[0][4].toDate(), QDate(2020, 1, 2));
        EXPECT_EQ(rows[0][5].toBool(), true);
        // The empty name and the empty quantity of the second row read as invalid values.
        EXPECT_FALSE(rows[1][1].isValid());
        EXPECT_FALSE(rows[1][2].isValid());
    }
}

TEST(ParadoxReader, DamagedFilesAreNamedWithTheirFault)
{
    TempDir dir;
    const QString good = dir.file("good.db");
    std::vector<std::vector<QByteArray>> rows;
    // Row i holds code i and quantity 2i.
    for (int i = 0; i < 200; ++i)
        rows.push_back({QByteArray::number(i), QByteArray::number(i * 2)});
    fixtures::writeParadox(good, {{"code", pxfAlpha, 10}, {"qty", pxfLong, 4}}, rows, 936);
    const QByteArray bytes = readBytes(good);
    ASSERT_FALSE(bytes.isEmpty());
    struct Case {
        const char *name;
        std::function<QByteArray(QByteArray)> damage;
    };
    const std::vector<Case> cases{
        {"short", [](QByteArray b) { return b.left(40); }},
        {"truncated", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"type", [](QByteArray b) { b[4] = 9; return b; }},
        {"count", [](QByteArray b) { b[6] = char(0xFF); b[7] = char(0xFF); b[8] = char(0x7F); return b; }},
        {"recordsize", [](QByteArray b) { b[0] = 3; b[1] = 0; return b; }},
    };
    // Each case writes one damaged copy, and only the path in the message is checked, not the
    // fault text.
    for (const Case &c : cases) {
        const QString path = dir.file(QStringLiteral("%1.db").arg(QLatin1String(c.name)));
        writeBytes(path, c.damage(bytes));
        const QString text = errorOf([&] {
            auto r = openParadox(path);
            rowsOf(*r);
        });
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << c.name << ": " << text.toStdString();
    }
    // The undamaged file still reads all 200 rows, so the failures above come from the damage
    // alone.
    auto r = openParadox(good);
    EXPECT_EQ(rowsOf(*r).size(), 200u);
}

TEST(ParadoxReader, ReadsNarrowFieldsAfterAMemo)
{
    TempDir dir;
    const QString path = dir.file("memo.db");
    // The 20-byte memo field is left empty, and the narrow code and logical fields after it must
    // still be found at their offsets.
    fixtures::writeParadox(path, {{"note", pxfMemoBLOb, 20}, {"code", pxfAlpha, 5}, {"ok", pxfLogical, 1}},
                           {{"", "A1", "1"}}, 936);
    auto r = openParadox(path);
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 1u);
    // An empty memo reads as invalid.
    EXPECT_FALSE(rows[0][0].isValid());
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("A1"));
    EXPECT_TRUE(rows[0][2].toBool());
}

// A table with memo, blob and BCD fields, and its .mb file, as pxlib writes them: a memo
// short enough for the record, one in a block the .mb file shares among values (at
// 0x1000), one in blocks of its own (at 0x2000), a blob; BCD values with two decimals.
const std::vector<fixtures::PxColumn> MemoColumns{
    {"note", pxfMemoBLOb, 20}, {"pic", pxfBLOb, 15}, {"amt", pxfBCD, 17, 2}, {"code", pxfAlpha, 5}};

// Returns count bytes in which byte i is i*7 cut to a byte, so the blob's content is known in
// advance.
QByteArray someBytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(i * 7);
    return bytes;
}

// Writes the table described above in code page 936, with its .mb file beside it.
void writeMemoTable(const QString &path)
{
    const QByteArray gbk("\xC4\xA6\xCD\xD0\xB3\xB5");  // 摩托车
    fixtures::writeParadox(path, MemoColumns,
                           {{"short", "", "42.5", "A1"},
                            {gbk.repeated(5), someBytes(100), "-123.45", "B2"},
                            {QByteArray(3000, 'x'), "", "", "C3"}},
                           936);
}

TEST(ParadoxReader, ReadsMemosBlobsAndBcdValues)
{
    TempDir dir;
    const QString path = dir.file("memo.db");
    writeMemoTable(path);
    auto r = openParadox(path);
    std::vector<db::FieldKind> kinds;
    for (const db::Field &f : r->fields())
        kinds.push_back(f.kind);
    // The memo, blob and BCD types map to Memo, Blob and Bcd, and the alpha type maps to
    // FixedText.
    EXPECT_EQ(kinds, (std::vector<db::FieldKind>{db::FieldKind::Memo, db::FieldKind::Blob, db::FieldKind::Bcd,
                                                 db::FieldKind::FixedText}));
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("short"));
    // The empty blob of the first row reads as invalid.
    EXPECT_FALSE(rows[0][1].isValid());
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 42.5);
    // Five GBK copies of the name come back as text decoded with the file's code page.
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("摩托车").repeated(5));
    EXPECT_EQ(rows[1][1].toByteArray(), someBytes(100));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), -123.45);
    // The 3000-byte memo, kept in blocks of its own, comes back whole.
    EXPECT_EQ(rows[2][0].toString(), QString(3000, QLatin1Char('x')));
    // An empty BCD value is NULL.
    EXPECT_FALSE(rows[2][2].isValid());
    EXPECT_EQ(rows[2][3].toString(), QStringLiteral("C3"));
}

TEST(ParadoxReader, MissingOrDamagedMbFileIsNamed)
{
    TempDir dir;
    writeMemoTable(dir.file("good.db"));
    const QByteArray table = readBytes(dir.file("good.db"));
    const QByteArray blobs = readBytes(dir.file("good.mb"));
    // The .mb file must reach past 0x2000 + 3000, where the long memo ends, so that each damage
    // below falls inside it.
    ASSERT_GT(blobs.size(), 0x2000 + 3000);
    struct Case {
        const char *name;
        std::function<QByteArray(QByteArray)> damage;  // none: no .mb file
        const char *fault;
    };
    const std::vector<Case> cases{
        {"missing", nullptr, "不存在"},
        {"header", [](QByteArray b) { b[0] = 1; return b; }, "不是Paradox的备注文件"},
        {"outside", [](QByteArray b) { return b.left(0x1000); }, "在文件之外"},
        {"truncated", [](QByteArray b) { return b.left(b.size() - 100); }, "不完整"},
        {"length", [](QByteArray b) { b[0x2003] = 1; return b; }, "不符"},
        {"entries", [](QByteArray b) { return b.replace(0x100C, 64 * 5, QByteArray(64 * 5, 0)); }, "位置为空"},
        {"free", [](QByteArray b) { b[0x1000] = 4; return b; }, "类型为4的块"},
    };
    // Each case keeps the table whole and either damages its .mb copy or leaves it out; the
    // message must name both files and the fault.
    for (const Case &c : cases) {
        const QString path = dir.file(QStringLiteral("%1.db").arg(QLatin1String(c.name)));
        const QString blobPath = dir.file(QStringLiteral("%1.mb").arg(QLatin1String(c.name)));
        writeBytes(path, table);
        // A case without a damage function writes no .mb file, which leaves the memo file missing.
        if (c.damage)
            writeBytes(blobPath, c.damage(blobs));
        const QString text = errorOf([&] {
            auto r = openParadox(path);
            rowsOf(*r);
        });
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(blobPath))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.fault))) << c.name << ": " << text.toStdString();
    }
}

TEST(ParadoxReader, RefusesCurrencyOutOfRange)
{
    TempDir dir;
    struct Case {
        const char *value;
        bool refused;
    };
    // Each value is written as a double in a one-row table. Refused values must throw a text
    // naming the field and the file, and accepted ones must equal Currency::fromString of the same
    // text.
    for (const Case &c : {Case{"12.5", false}, Case{"-922337203685.25", false}, Case{"1e300", true},
                          Case{"-1e16", true}, Case{"inf", true}}) {
        const QString path = dir.file("money.db");
        fixtures::writeParadox(path, {{"price", pxfCurrency, 8}}, {{c.value}}, 936);
        std::vector<std::vector<QVariant>> rows;
        const QString text = errorOf([&] {
            auto r = openParadox(path);
            rows = rowsOf(*r);
        });
        if (c.refused) {
            EXPECT_TRUE(text.contains(QStringLiteral("字段price的货币值"))) << c.value << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
        } else {
            ASSERT_EQ(rows.size(), 1u) << c.value << ": " << text.toStdString();
            EXPECT_EQ(rows[0][0].value<db::Currency>(), db::Currency::fromString(QLatin1String(c.value))) << c.value;
        }
    }
}

TEST(DatabaseTableReader, ReadsATableOfAnAccessFile)
{
    TempDir dir;
    const QString path = dir.file("source.mdb");
    // The source is an encrypted file made with the key "secret".
    db::sqlite::createFile(path, QStringLiteral("secret"));
    {
        // The table is written and this connection closed in its own block, before the reader's
        // connection opens.
        db::Connection c(connstr::accessClosed(path, QStringLiteral("secret")));
        c.open();
        c.execute(QStringLiteral("create table goods (code varchar(10), qty int)"));
        c.execute(QStringLiteral("insert into goods values ('A1', 3)"));
        c.execute(QStringLiteral("insert into goods values ('B2', 4)"));
    }
    db::Connection c(connstr::accessClosed(path, QStringLiteral("secret")));
    c.open();
    // Reads the table through the open connection, with its fields in column order.
    auto r = openDatabaseTable(c, QStringLiteral("goods"));
    EXPECT_EQ(names(*r), QStringList({"code", "qty"}));
    EXPECT_EQ(r->recordCount(), 2);
    const auto rows = rowsOf(*r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("B2"));
    EXPECT_EQ(rows[1][1].toInt(), 4);

    // between two rows, and after the last, another program writes the file at once
    db::Connection writer(connstr::accessClosed(path, QStringLiteral("secret")));
    writer.open();
    // After restart the reader sits on row A1 when the writer inserts.
    r->restart();
    ASSERT_TRUE(r->next());
    EXPECT_NO_THROW(writer.execute(QStringLiteral("insert into goods values ('C3', 5)")));
    ASSERT_TRUE(r->next());
    // The row inserted meanwhile does not appear: the reader still returns B2 and then ends.
    EXPECT_EQ(r->value(0).toString(), QStringLiteral("B2"));
    EXPECT_FALSE(r->next());
    // A delete made once the reader is exhausted must not be blocked either.
    EXPECT_NO_THROW(writer.execute(QStringLiteral("delete from goods where code = 'A1'")));
}

}  // namespace

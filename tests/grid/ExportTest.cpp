/*
 * Checks the grid's export, print and report-template paths end to end. The Export fixture runs
 * the grid's export commands through the scripted UI, which must have its file answers, message
 * answers or export-dialog actions queued before the command asks for them. Each written file is
 * then read back by an independent reader: a Python snippet run through python(), or XlsReader for
 * the Excel file. The parameterized tests run once per database engine. The plain tests build
 * small memory tables and call tableexport, GridOutput and ReportTemplates directly.
 */
#include "ItemGrid.h"
#include "grid/GridExport.h"
#include "grid/ReportTemplates.h"
#include "grid/ui/GridOutput.h"
#include "grid/ui/ExportDialog.h"
#include "grid/DataSetSort.h"

#include <QClipboard>
#include <QMainWindow>
#include <QMdiArea>
#include "platform/Error.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "platform/DateTimes.h"
#include "platform/TableExport.h"
#include "platform/XlsReader.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

namespace {

// Runs a Python snippet (Debian's python3 with its xlrd, dbfread and csv) on a file and
// gives its JSON output.
QJsonValue python(const char *script, const QString &path)
{
    // The script is passed as the -c argument and the file path follows it, so the snippet sees
    // the path as sys.argv[1].
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // Waits at most 120000 ms; a timeout fails this check, but whatever output arrived is still
    // read.
    EXPECT_TRUE(p.waitForFinished(120000));
    // On a nonzero exit code the streamed text shows the script's standard error, so the failure
    // explains itself.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Wrapping the output in brackets lets any JSON value parse as the first array element, a bare
    // scalar included. Empty or broken output gives an undefined value, so the caller's size and
    // content checks fail.
    return QJsonDocument::fromJson("[" + p.readAllStandardOutput() + "]").array().at(0);
}

// Prints the first sheet as a list of rows of cell values; xlrd reports numbers as floats, which
// is why quantities are compared as doubles.
const char *const kXlrd = R"PY(
import json, sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[s.cell(r, c).value for c in range(s.ncols)] for r in range(s.nrows)]))
)PY";
// Decodes the table as GBK and turns every value into its Python string, so a logical field reads
// "True" and a date reads in ISO form.
const char *const kDbf = R"PY(
import json, sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding="gbk")
print(json.dumps({"fields": t.field_names, "rows": [[str(v) for v in r.values()] for r in t]}))
)PY";
// Opening with newline="" lets quoted fields that contain line breaks come back whole instead of
// split across rows.
const char *const kCsv = R"PY(
import csv, json, sys
print(json.dumps(list(csv.reader(open(sys.argv[1], encoding="utf-8", newline="")))))
)PY";
// A field without text reads "NULL" only when it carries a null attribute and reads as an empty
// string otherwise, so the checks can tell the two cases apart.
const char *const kXml = R"PY(
import json, sys, xml.etree.ElementTree as ET
t = ET.parse(sys.argv[1]).getroot()
print(json.dumps({"columns": [c.get("name") for c in t.find("columns")],
                  "records": [[f.text or ("NULL" if f.get("null") else "") for f in r] for r in t.findall("record")]}))
)PY";
// Each tr opens a row and each td or th opens a cell. Text is added only while the last tag was a
// cell tag, and every cell is stripped of surrounding whitespace.
const char *const kHtml = R"PY(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    rows = []
    def handle_starttag(self, tag, a):
        if tag == "tr": self.rows.append([])
        if tag in ("td", "th"): self.rows[-1].append("")
    def handle_data(self, d):
        if self.rows and self.rows[-1] and self.lasttag in ("td", "th"): self.rows[-1][-1] += d
p = P(); p.feed(open(sys.argv[1], encoding="utf-8").read()); print(json.dumps([[c.strip() for c in r] for r in p.rows]))
)PY";

// Builds the expected line of the text export: tab-separated and GBK-encoded, ending in the
// carriage return that remains once the file is split on line feeds.
QByteArray gbkLine(const QStringList &values)
{
    return gbk::encode(values.join('\t')) + "\r";
}

class Export : public ItemGrid {
protected:
    // Exposes the fixture's run and its temporary folder under names that read as the user's
    // actions.
    void exportAs(GridMenu::Command command) { run(command); }
    QString file(const QString &name) const { return dir.file(name); }
};

TEST(GridExportNames, ForcedExtensionIgnoresCase)
{
    // An extension that matches in any letter case is kept as written; otherwise the forced one is
    // appended, so "/d/report.txt" becomes "/d/report.txt.XLS".
    EXPECT_EQ(GridExport::withExtension("/d/report.xls", ".XLS"), "/d/report.xls");
    EXPECT_EQ(GridExport::withExtension("/d/report", ".XLS"), "/d/report.XLS");
    EXPECT_EQ(GridExport::withExtension("/d/report.txt", ".XLS"), "/d/report.txt.XLS");
    EXPECT_EQ(GridExport::withExtension("/d/a.Htm", ".HTM"), "/d/a.Htm");
}

TEST_P(Export, FixedFormatsReadBackByOtherReaders)
{
    // Without an items table from the fixture, the test ends with nothing checked.
    if (!items)
        return;
    grid->setColumnVisible(3, false);  // 金额 hidden: not exported
    grid->moveColumn(1, 0);            // 名称 first

    // The answer has no extension; the export forces .XLS, so the file to look for is items.XLS.
    scripted.answerFile(file("items"));
    exportAs(GridMenu::ExportExcel);
    // Exactly one file dialog is shown, and its filter and start path carry the suggested name.
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].filter, "Excel文件(*.xls)|*.XLS");
    EXPECT_TRUE(scripted.fileDialogs[0].startPath.endsWith("无标题.XLS"));
    ASSERT_TRUE(QFile::exists(file("items.XLS")));
    EXPECT_EQ(scripted.messages.back().text, "Excel文件保存完毕!");
    const QJsonArray xls = python(kXlrd, file("items.XLS")).toArray();
    // Five rows: the caption line plus four records. The hidden 金额 is absent and 名称 comes first,
    // following the grid's visual order.
    ASSERT_EQ(xls.size(), 5);
    EXPECT_EQ(xls[0].toArray(), (QJsonArray{"名称", "编号", "数量", "日期"}));
    EXPECT_EQ(xls[1].toArray()[0].toString(), "北京");
    // Row 2, column 2 is 数量 of the second record.
    EXPECT_EQ(xls[2].toArray()[2].toDouble(), 20);
    // A second reader of the same file. cell takes sheet, row and column, so (0, 3, 1) is the
    // third record's 编号 after the column move.
    XlsReader freexl(file("items.XLS"));
    ASSERT_EQ(freexl.rowCount(0), 5);
    EXPECT_EQ(freexl.cell(0, 3, 1).toString(), "A03");
    // The second record's 日期 must read back as a date-time, not as text.
    EXPECT_EQ(freexl.cell(0, 2, 3).toDateTime(), db::dateTime(QDate(2024, 1, 2), QTime(10, 30)));

    scripted.answerFile(file("items.txt"));
    exportAs(GridMenu::ExportText);
    EXPECT_EQ(scripted.messages.back().text, "文本文件保存完毕!");
    QFile text(file("items.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // Splitting on line feeds leaves each line ending in its carriage return, plus one empty
    // element after the last line ending.
    const QList<QByteArray> lines = text.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four records and the end
    // The text export has no caption line. Each of the four lines holds four values, hence three
    // tabs.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].count('\t'), 3) << i;
    EXPECT_EQ(lines[0], gbkLine({"北京", "A01", "10", "2024-01-02"}));

    scripted.answerFile(file("items.xml"));
    exportAs(GridMenu::ExportXml);
    EXPECT_EQ(scripted.messages.back().text, "XML文件保存完毕!");
    const QJsonObject xml = python(kXml, file("items.xml")).toObject();
    // XML names its columns by field name rather than caption, but keeps the grid's visible order.
    EXPECT_EQ(xml["columns"].toArray(), (QJsonArray{"name", "code", "qty", "made"}));
    EXPECT_EQ(xml["records"].toArray()[1].toArray(), (QJsonArray{"上海", "A02", "20", "2024-01-02 10:30:00"}));
    // The fourth record's 名称 has neither text nor a null attribute, by kXml's reading.
    EXPECT_EQ(xml["records"].toArray()[3].toArray()[0].toString(), "");

    scripted.answerFile(file("items.HTM"));
    exportAs(GridMenu::ExportHtml);
    EXPECT_EQ(scripted.messages.back().text, "HTML文件保存完毕!");
    const QJsonArray html = python(kHtml, file("items.HTM")).toArray();
    // HTML keeps a caption row, so again there are five rows, with captions as the grid shows
    // them.
    ASSERT_EQ(html.size(), 5);
    EXPECT_EQ(html[0].toArray(), (QJsonArray{"名称", "编号", "数量", "日期"}));
    EXPECT_EQ(html[3].toArray()[1].toString(), "A03");
}

TEST_P(Export, OverwriteAndUnwritableFiles)
{
    if (!items)
        return;
    // A file whose content must survive a cancelled overwrite.
    QFile old(file("old.TXT"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();

    // Answered "old": the forced .TXT makes it old.TXT, which exists, so the export first asks
    // whether to overwrite.
    scripted.answerFile(file("old"));
    scripted.answerMessages({UiServices::Cancel});
    exportAs(GridMenu::ExportText);
    // Only the question appears and no completion message, because cancelling stops the export
    // before anything is written.
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, "该文件已存在，确信覆盖它吗?");
    EXPECT_EQ(scripted.messages[0].flags, UiServices::Question);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "keep me");
    old.close();

    // This time the full name is given and the question is answered Ok, so the file is replaced;
    // with no column moved here, 编号 A01 comes first.
    scripted.answerFile(file("old.TXT"));
    scripted.answerMessages({UiServices::Ok});
    exportAs(GridMenu::ExportText);
    EXPECT_EQ(scripted.messages.back().text, "文本文件保存完毕!");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("A01\t"));
    old.close();

    // A folder that does not exist: the system's message, no file.
    const size_t before = scripted.messages.size();
    scripted.answerFile(file("missing/items.XLS"));
    exportAs(GridMenu::ExportExcel);
    // Exactly one new message, carrying the system's error text rather than the completion text.
    ASSERT_EQ(scripted.messages.size(), before + 1);
    EXPECT_FALSE(scripted.messages.back().text.isEmpty());
    EXPECT_NE(scripted.messages.back().text, "Excel文件保存完毕!");
    EXPECT_FALSE(QFile::exists(file("missing/items.XLS")));

    // A cancelled export leaves neither the file nor a temporary one.
    GridOutput::GridSource source(grid);
    // The progress callback returns false on its first call (done 0), which cancels the write at
    // once, so write returns false.
    EXPECT_FALSE(tableexport::write(tableexport::Format::Text, source, file("cancel.txt"), {},
                                    [](int done, int) { return done == 0 ? false : true; }));
    // The check is by pattern: no file whose name begins with cancel may be left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList({"cancel*"}, QDir::Files), QStringList{});
}

TEST_P(Export, ExportDialogWritesWhatTheGridShows)
{
    if (!items)
        return;
    // Sorted by qty descending, so the first exported record is A04 with 40 and the last is A01.
    DataSetSort::apply(*items, "qty DESC");
    grid->setColumnVisible(1, false);  // 名称 hidden
    // The current record before the export, which must be unchanged afterwards.
    items->setRecNo(2);
    const QString csvFile = file("shown.csv");
    // Acts as the user in the export dialog: it checks the defaults, picks CSV in UTF-8, sets the
    // file name and presses OK.
    whenModal([&](QWidget *w) {
        EXPECT_TRUE(find<QLineEdit>(w, "Edit_FileName")->text().endsWith("无标题"));
        EXPECT_EQ(find<QLineEdit>(w, "Edit_DateTimeFormat")->text(), "yyyy-M-d h:mm");
        EXPECT_EQ(find<QLineEdit>(w, "Edit_CurrencyFormat")->text(), "00.00￥");
        find<QComboBox>(w, "ComboBox_Target")->setCurrentIndex(Tw_ExportDialog::Csv);
        find<QComboBox>(w, "ComboBox_Encoding")->setCurrentText("UTF-8");
        find<QLineEdit>(w, "Edit_FileName")->setText(csvFile);
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    exportAs(GridMenu::ExportOther);
    EXPECT_EQ(scripted.messages.back().text, "数据导出完毕!");
    // Exporting walks every record but must leave the current record where it was.
    EXPECT_EQ(items->recNo(), 2);
    const QJsonArray csv = python(kCsv, csvFile).toArray();
    ASSERT_EQ(csv.size(), 5);
    // The caption line lists only visible columns, and 名称 is hidden here.
    EXPECT_EQ(csv[0].toArray(), (QJsonArray{"编号", "数量", "金额", "日期"}));
    // Dates pass through the dialog's format yyyy-M-d h:mm, which gives 2024-1-4 0:00.
    EXPECT_EQ(csv[1].toArray(), (QJsonArray{"A04", "40", "4.50", "2024-1-4 0:00"}));
    EXPECT_EQ(csv[4].toArray()[0].toString(), "A01");

    whenModal([&](QWidget *w) {
        find<QComboBox>(w, "ComboBox_Target")->setCurrentIndex(Tw_ExportDialog::Dbf);
        // A name without an extension; the DBF target adds .dbf.
        find<QLineEdit>(w, "Edit_FileName")->setText(file("shown"));
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    exportAs(GridMenu::ExportOther);
    const QJsonObject dbf = python(kDbf, file("shown.dbf")).toObject();
    // DBF field names are the upper-cased field names, not the captions.
    EXPECT_EQ(dbf["fields"].toArray(), (QJsonArray{"CODE", "QTY", "AMOUNT", "MADE"}));
    // The first row still follows the sort, with qty 40.
    EXPECT_EQ(dbf["rows"].toArray()[0].toArray()[1].toString(), "40");

    // With 名称 shown again, the clipboard copy has five columns.
    grid->setColumnVisible(1, true);
    whenModal([&](QWidget *w) {
        find<QComboBox>(w, "ComboBox_Target")->setCurrentIndex(Tw_ExportDialog::Clipboard);
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    exportAs(GridMenu::ExportOther);
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    EXPECT_EQ(lines[0], "编号\t名称\t数量\t金额\t日期");
    EXPECT_EQ(lines[2], "A03\t北\t30\t3.50\t2024-1-3 0:00");
}

// Every Export test runs once per engine, SQLite and PostgreSQL, and engineName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Engines, Export, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres), engineName);

// Every target of the export dialog over a memory table, read back by other readers.
TEST(TableExport, CsvDbfAndSqlTargets)
{
    TempDir dir;
    db::MemTable t;
    t.setFields({{"code", db::FieldKind::FixedText, 10},
                 {"名称", db::FieldKind::WideText, 20},
                 {"qty", db::FieldKind::Integer, 4},
                 {"price", db::FieldKind::Currency, 8},
                 {"day", db::FieldKind::Date, 8},
                 {"ok", db::FieldKind::Boolean, 1}});
    // The first record holds a comma, double quotes and a line break so each writer's quoting is
    // exercised. The second record holds nulls.
    t.append({"A,1", "北京 \"大\"\n店", 12345, QVariant::fromValue(db::Currency::fromString("12.5").value()),
              QDate(2024, 3, 1), true});
    t.append({"B2", QVariant(), -7, QVariant(), QVariant(), false});
    tableexport::RecordSetSource source(t);

    tableexport::Options utf8;
    utf8.gbk = false;
    utf8.header = true;
    // UTF-8 with a caption line gives three rows back: the caption and two records.
    ASSERT_TRUE(tableexport::write(tableexport::Format::Csv, source, dir.file("t.csv"), utf8));
    const QJsonArray csv = python(kCsv, dir.file("t.csv")).toArray();
    ASSERT_EQ(csv.size(), 3);
    EXPECT_EQ(csv[0].toArray()[1].toString(), "名称");
    // The comma and the quotes survive, so the CSV writer quoted these fields.
    EXPECT_EQ(csv[1].toArray()[0].toString(), "A,1");
    EXPECT_EQ(csv[1].toArray()[1].toString(), "北京 \"大\"\n店");
    // A null wide text is written as an empty field.
    EXPECT_EQ(csv[2].toArray()[1].toString(), "");

    // Default options here, since no Options argument is given.
    ASSERT_TRUE(tableexport::write(tableexport::Format::Dbf, source, dir.file("t.dbf")));
    const QJsonObject dbf = python(kDbf, dir.file("t.dbf")).toObject();
    // Names come out upper-cased; the non-ASCII 名称 comes out as FIELD2, matching its place as the
    // second field.
    EXPECT_EQ(dbf["fields"].toArray(), (QJsonArray{"CODE", "FIELD2", "QTY", "PRICE", "DAY", "OK"}));
    // Currency 12.5 keeps no trailing zero, the date reads in ISO form and the logical field reads
    // True.
    EXPECT_EQ(dbf["rows"].toArray()[0].toArray(),
              (QJsonArray{"A,1", "北京 \"大\"\n店", "12345", "12.5", "2024-03-01", "True"}));
    EXPECT_EQ(dbf["rows"].toArray()[1].toArray()[2].toString(), "-7");

    tableexport::Options sql;
    sql.title = "item";
    // bytes writes into memory. The lambda copies the options that carry the title and switches
    // off GBK, so the result decodes as UTF-8.
    const QString inserts = QString::fromUtf8(tableexport::bytes(tableexport::Format::Sql, source, [&] {
        auto o = sql;
        o.gbk = false;
        return o;
    }()));
    // The title names the table and only the non-ASCII column is double-quoted. Texts are
    // single-quoted with their quotes and line break kept, currency shows four decimals and true
    // is 1.
    EXPECT_EQ(inserts.split("\r\n")[0],
              "INSERT INTO item (code, \"名称\", qty, price, day, ok) VALUES ('A,1', '北京 \"大\"\n店', 12345, "
              "12.5000, '2024-03-01', 1);");

    // Formats with its defaults, which match the export dialog's defaults: grouped thousands,
    // currency through 00.00￥ (3.456 rounds to 03.46￥), and null and false written as words.
    tableexport::Formats formats;
    EXPECT_EQ(formats.format(12345678, db::FieldKind::Integer), "12,345,678");
    EXPECT_EQ(formats.format(QVariant::fromValue(db::Currency::fromString("3.456").value()), db::FieldKind::Currency),
              "03.46￥");
    EXPECT_EQ(formats.format(1234.5, db::FieldKind::Float), "1,234.50");
    EXPECT_EQ(formats.format(QDateTime(QDate(2024, 3, 1), QTime(9, 5)), db::FieldKind::DateTime), "2024-3-1 9:05");
    EXPECT_EQ(formats.format(QVariant(), db::FieldKind::Integer), "null");
    EXPECT_EQ(formats.format(false, db::FieldKind::Boolean), "false");
}

TEST(GridPrint, PrintsPagesToPdf)
{
    TempDir dir;
    auto users = makeUsers(300);
    QWidget window;
    auto *grid = new DataGrid(&window);
    grid->setColumns(userColumns());
    grid->setDataSource(users.get());
    GridOutput::GridSource source(grid);
    // After high resolution is set, setUpPrinter applies the grid's own page setup, checked below
    // as Letter with a 12.7 mm left margin.
    QPrinter printer(QPrinter::HighResolution);
    GridOutput::setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file("grid.pdf"));
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Millimeter).left(), 12.7, 0.01);
    // printGrid returns the number of pages it printed; 300 users take more than three.
    const int pages = GridOutput::printGrid(source, "用户", printer);
    EXPECT_GT(pages, 3);
    QFile pdf(dir.file("grid.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects. Requiring a newline, CR or space after /Type /Page excludes the /Type
    // /Pages node, so the count must equal the returned page count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
              pages) ;
    grid->setDataSource(nullptr);
}

TEST(GridPrint, ALongPreviewShowsProgressAndCancellingClosesIt)
{
    // The scripted UI stays installed for the whole preview and is removed by setUi(nullptr) at
    // the end.
    ScriptedUi scripted;
    setUi(&scripted);
    // 40000 records, so the preview runs long enough for its progress window to appear.
    auto users = makeUsers(40000);
    QWidget window;
    window.setWindowTitle("用户");
    auto *grid = new DataGrid(&window);
    grid->setColumns(userColumns());
    grid->setDataSource(users.get());
    window.show();
    // The user presses 取消 in the progress window as soon as it is there.
    int maximum = 0;
    QTimer cancel;
    // Every 50 ms, looks for a progress window not yet cancelled, records its maximum and cancels
    // it; the wasCanceled check keeps it from acting twice.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(w);
                progress && progress->objectName() == "ProgressDialog" && !progress->wasCanceled()) {
                maximum = progress->maximum();
                progress->cancel();
            }
    });
    cancel.start(50);
    // Should the preview stay, it is closed after a while and the test fails.
    QTimer::singleShot(60000, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(w))
                preview->reject();
    });
    QElapsedTimer clock;
    clock.start();
    // A cancelled preview returns 0, well before the 60-second guard could close it.
    EXPECT_EQ(GridOutput::previewGrid(grid), 0);
    EXPECT_LT(clock.elapsed(), 60000);
    // The progress counts one step per record.
    EXPECT_EQ(maximum, 40000);
    // No preview window may remain visible after the cancel.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QPrintPreviewDialog *>(w) && w->isVisible());
    grid->setDataSource(nullptr);
    setUi(nullptr);
}

TEST(ReportTemplates, LookupByUpperCasedKey)
{
    TempDir dir;
    const QString ini = dir.file("ReportPath.ini");
    // A missing INI file yields an empty path.
    EXPECT_EQ(ReportTemplates::lookup(ini, "W_SYSLOG_MANAGE.PPREPORT1"), "");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Section name and key are written in upper case, with lines ending in CR LF.
    f.write("[REPORT_FILE PATH]\r\nW_SYSLOG_MANAGE.PPREPORT1=/r/syslog.rpt\r\n");
    f.close();
    // key joins the form and component names with a dot and upper-cases both.
    const QString key = ReportTemplates::key("w_SysLog_Manage", "ppReport1");
    EXPECT_EQ(key, "W_SYSLOG_MANAGE.PPREPORT1");
    EXPECT_EQ(ReportTemplates::lookup(ini, key), "/r/syslog.rpt");
    // Lookup ignores letter case, so a lower-case key finds the same entry.
    EXPECT_EQ(ReportTemplates::lookup(ini, "w_syslog_manage.ppreport1"), "/r/syslog.rpt");
    EXPECT_EQ(ReportTemplates::lookup(ini, "W_OTHER.PPREPORT1"), "");
}

}  // namespace

TEST(TableExport, CsvCaptionLineAndByteOrderMark)
{
    db::MemTable t;
    t.setFields({{"code", db::FieldKind::FixedText, 10}, {"名称", db::FieldKind::WideText, 20}});
    t.append({"A1", "北京"});
    tableexport::RecordSetSource source(t);
    struct Case {
        bool header, bom, gbk;
        QByteArray starts;
    };
    // Each case sets the header, BOM and GBK switches and gives the bytes the output must start
    // with. The UTF-8 byte order mark leads only when asked for, and GBK output never has one.
    const Case cases[] = {
        {false, false, false, "A1,"},
        {true, false, false, "code,"},
        {true, true, false, "\xEF\xBB\xBF" "code,"},
        {false, true, false, "\xEF\xBB\xBF" "A1,"},
        {true, true, true, "code,"},  // no mark in GBK
    };
    for (const Case &c : cases) {
        tableexport::Options options;
        options.header = c.header;
        options.bom = c.bom;
        options.gbk = c.gbk;
        const QByteArray bytes = tableexport::bytes(tableexport::Format::Csv, source, options);
        EXPECT_TRUE(bytes.startsWith(c.starts)) << c.header << c.bom << c.gbk << " " << bytes.toStdString();
        // Every line ends in CR LF, the last one included: one line for the record plus one for
        // the caption when enabled.
        EXPECT_EQ(bytes.count("\r\n"), c.header ? 2 : 1);
    }
}

TEST(TableExport, XmlNamesTheValueWithAControlCharacter)
{
    TempDir dir;
    db::MemTable t;
    t.setFields({{"code", db::FieldKind::FixedText, 10}, {"memo", db::FieldKind::WideText, 20}});
    // Tab, CR and LF are legal in XML and must pass; the U+0007 in the second record is not.
    t.append({"A1", "tab\tand\r\nlines"});
    t.append({"A2", QString("bell") + QChar(7)});
    tableexport::RecordSetSource source(t);
    // write throws Error instead of returning false; the message names row 2, counted from 1, and
    // the column memo.
    try {
        tableexport::write(tableexport::Format::Xml, source, dir.file("c.xml"));
        FAIL() << "written";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), "第 2 行“memo”列的值含有控制字符 U+0007，XML 文件不能容纳。");
    }
    // The failed write leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.file("c.xml")));
    // Once the current record is removed the same write succeeds, so the U+0007 value was what
    // blocked it.
    t.removeCurrent();
    EXPECT_TRUE(tableexport::write(tableexport::Format::Xml, source, dir.file("c.xml")));
}

// An MDI window's exports and prints carry its own caption, not the main window's.
TEST(GridExportCaption, IsTheCaptionOfTheWindowTheGridIsOn)
{
    QMainWindow main;
    main.setWindowTitle("澜拓软件控制台");
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto *child = new QWidget;
    child->setWindowTitle("操作员管理");
    auto *childGrid = new DataGrid(child);
    area->addSubWindow(child);
    QWidget topLevel;
    topLevel.setWindowTitle("系统日志");
    auto *topGrid = new DataGrid(&topLevel);
    // The MDI child's grid reports its subwindow's title and the top-level grid its own window's
    // title; the main window's title appears in neither.
    const std::pair<DataGrid *, QString> cases[] = {{childGrid, "操作员管理"}, {topGrid, "系统日志"}};
    for (const auto &[grid, caption] : cases)
        EXPECT_EQ(GridOutput::windowCaption(grid), caption);
}

// The text export writes values as the grid shows them, a column's own date-time format included.
TEST(GridExportText, WritesDateTimesAsShown)
{
    db::MemTable t;
    t.setFields({{"at", db::FieldKind::DateTime, 8}});
    t.append({QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))});
    QWidget window;
    auto *grid = new DataGrid(&window);
    // The column's own format replaces the default date-time format.
    grid->setColumns({{.fieldName = "at", .caption = "时间", .dateTimeFormat = "yyyy年M月d日 hh:mm:ss"}});
    grid->setDataSource(&t);
    GridOutput::GridSource source(grid);
    const QString shown = grid->model()->data(grid->model()->index(0, 0)).toString();
    EXPECT_EQ(shown, "2024年3月1日 09:05:07");
    tableexport::Options utf8;
    utf8.gbk = false;
    // The text export equals the shown value plus CR LF: no caption line, with the column's format
    // applied.
    EXPECT_EQ(QString::fromUtf8(tableexport::bytes(tableexport::Format::Text, source, utf8)), shown + "\r\n");
    grid->setDataSource(nullptr);
}

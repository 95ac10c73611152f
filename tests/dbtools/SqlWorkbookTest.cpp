/*
 * Checks how SqlWorkbook reads SQL scripts kept as sheets of an Excel 97-2003 workbook. Each test
 * writes a workbook, either through SqlWorkbook::write or a raw XlsWriter, opens it with the
 * SqlWorkbook constructor, and compares scriptNames, scriptText, lines and sheet contents with
 * expected values. Sheet names come back with a trailing '$', scripts are looked up by that name,
 * and columns are found by their title rather than their position. Failures arrive as Error
 * exceptions, and errorText captures their text so tests can compare it.
 */
#include "dbtools/SqlWorkbook.h"
#include "platform/Error.h"
#include "platform/XlsWriter.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs the action and returns the text of an Error it throws, or an empty QString when it returns
// normally. Other exception types are not caught and fail the test, so comparing the result with
// an expected message also checks the kind of failure.
QString errorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e.text();
    }
    return QString();
}

}  // namespace

TEST(SqlWorkbook, ScriptsAreListedSortedByName)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SQL.XLS"));
    // The scripts are written out of order and in mixed letter case, each with one line and an
    // empty remark list as the third Script member.
    SqlWorkbook::write(path, {{QStringLiteral("b"), {QStringLiteral("select 2")}, {}},
                              {QStringLiteral("a"), {QStringLiteral("select 1")}, {}},
                              {QStringLiteral("C"), {QStringLiteral("select 3")}, {}}});

    const SqlWorkbook book(path);
    // The order a, b, C shows that sorting ignores letter case, since plain code-point order would
    // put C before a.
    EXPECT_EQ(book.scriptNames(), QStringList({QStringLiteral("a$"), QStringLiteral("b$"), QStringLiteral("C$")}));
    EXPECT_EQ(book.scriptText(QStringLiteral("a$")), QStringLiteral("select 1\r"));
    EXPECT_EQ(book.scriptText(QStringLiteral("C$")), QStringLiteral("select 3\r"));
    // Even with no remarks given, write emits both title cells, the statement title first and the
    // remark title second.
    EXPECT_EQ(book.sheet(QStringLiteral("b$")).titles, QStringList({QStringLiteral("SQL语法"), QStringLiteral("备注")}));
    // Asking for a sheet that does not exist throws, and the message names the sheet asked for.
    EXPECT_TRUE(errorText([&] { book.scriptText(QStringLiteral("d$")); }).contains(QStringLiteral("d$")));
}

// One statement over three rows, the middle one indented: three lines, each ended by
// one CR, without the indentation. The script shown keeps the cells as stored.
TEST(SqlWorkbook, ScriptTextTrimsEveryLineAndEndsItWithCr)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SQL.XLS"));
    SqlWorkbook::write(path, {{QStringLiteral("statement"),
                               {QStringLiteral("create table info_area ("), QStringLiteral("    area_code varchar(10)  "),
                                QStringLiteral(")")},
                               {QStringLiteral("表"), QString(), QStringLiteral("结束")}},
                              {QStringLiteral("blank"),
                               {QStringLiteral("\tselect 1 "), QString(), QStringLiteral("from t")},
                               {}}});

    const SqlWorkbook book(path);
    // Trimming removes both the four-space indent and the two trailing blanks of the middle cell.
    EXPECT_EQ(book.scriptText(QStringLiteral("statement$")),
              QStringLiteral("create table info_area (\rarea_code varchar(10)\r)\r"));
    // Tabs count as blanks; an empty cell is an empty line.
    EXPECT_EQ(book.scriptText(QStringLiteral("blank$")), QStringLiteral("select 1\r\rfrom t\r"));

    // Each remark stays paired with the statement cell of its own row, and an empty remark cell
    // gives a null QString.
    const QList<SqlWorkbook::Line> lines = book.lines(QStringLiteral("statement$"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].sql, QStringLiteral("    area_code varchar(10)  "));
    EXPECT_EQ(lines[0].remark, QStringLiteral("表"));
    EXPECT_EQ(lines[1].remark, QString());
    EXPECT_EQ(lines[2].remark, QStringLiteral("结束"));
}

TEST(SqlWorkbook, ColumnsAreFoundByTitle)
{
    // Titles in another order and letter case, an untitled column, a number in a line.
    XlsWriter w;
    w.addSheet(QStringLiteral("s"));
    // The lookups below ask for the upper-case title while the sheet stores it in lower case, so
    // title matching ignores case.
    w.addRow({QStringLiteral("备注"), QVariant(), QStringLiteral("sql语法")});
    w.addRow({QStringLiteral("first"), QStringLiteral("x"), QStringLiteral("select")});
    w.addRow({QVariant(), QVariant(), 1});
    w.addRow({QVariant(), QDate(2024, 1, 31), 2.5});
    TempDir dir;
    const QString path = dir.file(QStringLiteral("cols.xls"));
    w.save(path);

    const SqlWorkbook book(path);
    const SqlSheet &sheet = book.sheet(QStringLiteral("s$"));
    // The untitled second column gets the name F2, F followed by its one-based position, and that
    // name then works like any other title.
    EXPECT_EQ(sheet.titles, QStringList({QStringLiteral("备注"), QStringLiteral("F2"), QStringLiteral("sql语法")}));
    // rowCount leaves out the title row: four rows are written, so three data rows remain.
    ASSERT_EQ(sheet.rowCount, 3);
    EXPECT_EQ(sheet.text(0, QStringLiteral("SQL语法")), QStringLiteral("select"));
    // The integer 1 written to the cell reads back as the double 1.0.
    EXPECT_EQ(sheet.value(1, QStringLiteral("SQL语法")), QVariant(1.0));
    // A date cell's text comes back in the yyyy-MM-dd form.
    EXPECT_EQ(sheet.text(2, QStringLiteral("F2")), QStringLiteral("2024-01-31"));
    // Numbers enter the script as 1 and 2.5, so the whole number 1.0 gets no fractional part.
    EXPECT_EQ(book.scriptText(QStringLiteral("s$")), QStringLiteral("select\r1\r2.5\r"));
    // An unknown title throws, and the message carries that title.
    EXPECT_TRUE(errorText([&] { sheet.value(0, QStringLiteral("none")); }).contains(QStringLiteral("none")));
}

TEST(SqlWorkbook, MissingColumnsFailClearly)
{
    XlsWriter w;
    w.addSheet(QStringLiteral("remarks only"));
    w.addRow({QStringLiteral("备注")});
    w.addRow({QStringLiteral("no statement here")});
    w.addSheet(QStringLiteral("no remarks"));
    w.addRow({QStringLiteral("SQL语法")});
    w.addRow({QStringLiteral("select 1")});
    w.addSheet(QStringLiteral("empty"));
    TempDir dir;
    const QString path = dir.file(QStringLiteral("broken.xls"));
    w.save(path);

    const SqlWorkbook book(path);
    // Sheets with no statement column, and even a sheet with no rows at all, are still listed; the
    // failure comes only when a script is read.
    EXPECT_EQ(book.scriptNames(),
              QStringList({QStringLiteral("empty$"), QStringLiteral("no remarks$"), QStringLiteral("remarks only$")}));
    const QString expected = QStringLiteral("工作表“remarks only$”中没有列“SQL语法”。");
    EXPECT_EQ(errorText([&] { book.scriptText(QStringLiteral("remarks only$")); }), expected);
    EXPECT_EQ(errorText([&] { book.lines(QStringLiteral("remarks only$")); }), expected);
    // A sheet with no title row fails with the same missing-statement-column message.
    EXPECT_EQ(errorText([&] { book.scriptText(QStringLiteral("empty$")); }),
              QStringLiteral("工作表“empty$”中没有列“SQL语法”。"));
    // Running needs only the statements; showing needs the remarks too.
    EXPECT_EQ(book.scriptText(QStringLiteral("no remarks$")), QStringLiteral("select 1\r"));
    // lines() pairs each statement with its remark, so it throws naming the remark column when
    // that column is absent.
    EXPECT_EQ(errorText([&] { book.lines(QStringLiteral("no remarks$")); }),
              QStringLiteral("工作表“no remarks$”中没有列“备注”。"));
}

TEST(SqlWorkbook, NonWorkbookFailsClearly)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SQL.XLS"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Tab-separated text saved under an .XLS name, so the file content has to decide, and opening
    // must already fail in the constructor.
    file.write("SQL语法\tremark\ncreate table t (id int)\t\n");
    file.close();
    const QString text = errorText([&] { SqlWorkbook book(path); });
    EXPECT_TRUE(text.contains(QStringLiteral("不是Excel 97-2003工作簿"))) << text.toStdString();
    // The message also carries the path of the file that failed.
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
}

// A generated workbook with thousands of distinct lines and remarks reads back intact.
TEST(SqlWorkbook, LargeScriptsRoundTrip)
{
    QList<SqlWorkbook::Script> scripts;
    for (int s = 0; s < 3; ++s) {
        SqlWorkbook::Script script{QStringLiteral("create_%1").arg(s), {}, {}};
        for (int i = 0; i < 2000; ++i) {
            script.lines.append(QStringLiteral("  insert into dm_code values (%1, '代码%2')").arg(i).arg(s * 10000 + i));
            script.remarks.append(QStringLiteral("第%1行").arg(s * 10000 + i));
        }
        scripts.append(script);
    }
    TempDir dir;
    const QString path = dir.file(QStringLiteral("SQL.XLS"));
    SqlWorkbook::write(path, scripts);

    const SqlWorkbook book(path);
    ASSERT_EQ(book.scriptNames().size(), 3);
    for (const SqlWorkbook::Script &script : scripts) {
        // write takes bare sheet names, and reading needs the '$' suffix appended.
        const QString name = script.sheetName + QLatin1Char('$');
        QString expected;
        for (const QString &line : script.lines)
            expected += line.trimmed() + QLatin1Char('\r');
        EXPECT_EQ(book.scriptText(name), expected);
        const QList<SqlWorkbook::Line> lines = book.lines(name);
        ASSERT_EQ(lines.size(), script.lines.size());
        // Comparing the last row catches truncated reads or rows shifted anywhere over the whole
        // sheet.
        EXPECT_EQ(lines.last().sql, script.lines.last());
        EXPECT_EQ(lines.last().remark, script.remarks.last());
    }
}

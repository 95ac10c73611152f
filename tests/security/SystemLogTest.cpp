// 系统日志: the date bounds, the newest-first list with the users' names, deleting the
// selected records in one transaction, and the report: its built-in layout, and the
// template of ReportPath.ini that replaces it.

#include "SecurityFixture.h"
#include "grid/ui/Report.h"
#include "grid/ui/GridPreparation.h"
#include "security/ui/SysLogReport.h"
#include "security/ui/Tw_SysLog_Manage.h"
#include "platform/IniFile.h"
#include "platform/Transaction.h"
#include "support/Bytes.h"

#include <QDateEdit>
#include <QFile>
#include <QDir>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Each test runs once per engine chosen by the bool parameter. SetUp leaves five log records with
// known ids, a connected security window, and a log window built on that window's security
// connection.
class Log : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A SecuritySetup that is not ready skips the test instead of failing it.
        setup = std::make_unique<SecuritySetup>(GetParam());
        if (!setup->ready)
            GTEST_SKIP();
        db::Connection &c = setup->account();
        // Emptying the table first makes ids 1 to 5 the only records, which the id lists in the
        // tests depend on.
        c.execute("delete from syslog");
        // The times straddle the day boundaries of a three-day query. Id 1 is the last second of
        // the day before, id 2 the first second of the first day, id 4 the last second of the last
        // day and id 5 the first second of the day after, so only 2, 3 and 4 fall inside. User
        // GONE stands for a record whose user is missing.
        const struct {
            int id;
            const char *user, *time, *note;
        } rows[] = {
            {1, "001", "2004-02-02 23:59:59", "前一天"},
            {2, "001", "2004-02-03 00:00:00", "第一天开始"},
            {3, "002", "2004-02-04 12:00:00", "中间"},
            {4, "GONE", "2004-02-05 23:59:59", "最后一秒"},
            {5, "003", "2004-02-06 00:00:00", "第二天"},
        };
        for (const auto &r : rows) {
            db::Params p;
            p.set("id", r.id);
            p.set("u", QString::fromUtf8(r.user));
            // The time text is parsed with an explicit pattern, so the stored value does not
            // depend on the locale.
            p.set("t", QDateTime::fromString(QString::fromLatin1(r.time), "yyyy-MM-dd hh:mm:ss"));
            p.set("n", QString::fromUtf8(r.note));
            c.execute("insert into syslog (id, user_name, s_datetime, s_note) values (:id, :u, :t, :n)", p);
        }
        window = std::make_unique<SecurityWindow>();
        // Row 0 is connected before the log window is built, because the log window takes the
        // window's security connection at construction.
        window->connectRow(0);
        log = std::make_unique<Tw_SysLog_Manage>(window->window->security().connection(), window->window);
    }
    void TearDown() override
    {
        // Released in reverse order of creation: the log window first, then the window whose
        // connection and widget it was given, then the setup that owns the accounts.
        log.reset();
        window.reset();
        setup.reset();
    }
    // Both bounds are set before the query action is triggered, so the action sees the new dates
    // when it runs.
    void query(QDate first, QDate last)
    {
        find<QDateEdit>(log.get(), "DateTimePicker1")->setDate(first);
        find<QDateEdit>(log.get(), "DateTimePicker2")->setDate(last);
        log->findChild<QAction *>("dxBarLargeButton_Query")->trigger();
    }
    // count records of 2004-03-01 from 08:00 on, a minute apart, ids from 100.
    void addInvoiceRecords(int count)
    {
        db::Connection &c = setup->account();
        // All inserts go in one transaction, which is committed before the caller queries.
        db::Transaction transaction(c);
        for (int i = 100; i < 100 + count; ++i) {
            db::Params p;
            p.set("id", i);
            // Id i is stamped 08:00 plus i minutes, so id 100 is 09:40, id 109 is 09:49 and id 199
            // is 11:19, all on the one day the report tests query.
            p.set("t", QDateTime(QDate(2004, 3, 1), QTime(8, 0)).addSecs(i * 60));
            c.execute("insert into syslog (id, user_name, s_datetime, s_note) values (:id, '001', :t, '开票')", p);
        }
        transaction.commit();
    }
    // Reads the id column of the window's list in row order, so a comparison also checks the order
    // the list shows, newest first.
    QList<int> ids()
    {
        QList<int> list;
        db::DataSet &l = log->log().list();
        for (int r = 0; r < l.recordCount(); ++r)
            list << l.value(r, l.fieldIndex("id")).toInt();
        return list;
    }

    std::unique_ptr<SecuritySetup> setup;
    std::unique_ptr<SecurityWindow> window;
    std::unique_ptr<Tw_SysLog_Manage> log;
};

// Each instance is named Access for false and SqlServer for true.
INSTANTIATE_TEST_SUITE_P(, Log, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SqlServer" : "Access"; });

}  // namespace

TEST_P(Log, OpensEmptyOnTheStoredDatesAndQueriesWholeDaysNewestFirst)
{
    // Before any query the pickers show the dates the window starts from, and the list has not
    // been opened.
    EXPECT_EQ(find<QDateEdit>(log.get(), "DateTimePicker1")->date(), QDate(2002, 12, 5));
    EXPECT_EQ(find<QDateEdit>(log.get(), "DateTimePicker2")->date(), QDate(2003, 12, 5));
    EXPECT_FALSE(log->log().list().isOpen());

    // Three whole days return 4, 3, 2. Id 1 at 23:59:59 the evening before and id 5 at midnight
    // after the last day stay out, while id 4 at 23:59:59 on the last day is in, so the upper
    // bound covers the whole last day.
    query(QDate(2004, 2, 3), QDate(2004, 2, 5));
    EXPECT_EQ(ids(), (QList<int>{4, 3, 2}));
    // A record whose user is gone is listed with an empty name.
    db::DataSet &l = log->log().list();
    // Row 0 is id 4, whose user GONE has no user record, and row 1 is id 3, whose user's full name
    // is stored.
    EXPECT_TRUE(l.value(0, l.fieldIndex("user_fullname")).toString().trimmed().isEmpty());
    EXPECT_EQ(l.value(1, l.fieldIndex("user_fullname")).toString().trimmed(), QStringLiteral("李红"));
    // 操作日期 in the long date format followed by the time.
    QAbstractItemModel *model = log->grid()->view()->model();
    // The expected text is built with the running locale's long format, so the check holds under
    // whatever locale the test runs in.
    EXPECT_EQ(model->index(0, 2).data().toString(),
              QLocale().toString(QDate(2004, 2, 5), QLocale::LongFormat) + QStringLiteral(" 23:59:59"));

    // Bounds given in reverse order select nothing; they are not swapped.
    query(QDate(2004, 2, 5), QDate(2004, 2, 3));
    EXPECT_TRUE(ids().isEmpty());
}

TEST_P(Log, DeletesExactlyTheSelectedRecordsInOneTransaction)
{
    // A whole-month query lists all five records newest first, so rows 0, 2 and 4 below are ids 5,
    // 3 and 1.
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    ASSERT_EQ(ids(), (QList<int>{5, 4, 3, 2, 1}));
    QTableView *view = log->grid()->view();
    // Clearing first drops any row the grid had selected itself, so exactly the three chosen rows
    // are selected.
    view->selectionModel()->clear();
    for (int row : {0, 2, 4})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The confirmation is answered Ok ahead of time, because the delete action asks before it
    // deletes.
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    EXPECT_EQ(setup->inst.ui.messages.front().text, QStringLiteral("确信删除选择的系统日志吗?"));
    // Deleting ids 5, 3 and 1 leaves 4 and 2, both in the list and in the table.
    EXPECT_EQ(ids(), (QList<int>{4, 2}));
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 2);
    // The wait window shown during the delete is recorded, and the last text of its first channel
    // is the deleting message.
    ASSERT_FALSE(setup->inst.ui.waitWindows.empty());
    EXPECT_EQ(setup->inst.ui.waitWindows.back().texts[0].last(),
              QStringLiteral("正在删除当前选择的系统日志，请稍候..."));
}

TEST_P(Log, AFailedDeleteDeletesNone)
{
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    // The second delete fails: a trigger refuses record 3 (on each engine's own terms).
    if (GetParam()) {
        setup->account().execute("create function refuse() returns trigger language plpgsql as "
                                 "$$ begin if old.id = 3 then raise exception 'locked record'; end if; return old; end $$");
        setup->account().execute("create trigger refuse before delete on syslog for each row execute function refuse()");
    } else {
        setup->account().execute("create trigger refuse before delete on syslog when old.id = 3 "
                                 "begin select raise(abort, 'locked record'); end");
    }
    QTableView *view = log->grid()->view();
    view->selectionModel()->clear();
    // Rows 0 and 2 are ids 5 and 3, so one selected record is deletable and the other is refused.
    for (int row : {0, 2})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    // The failure message starts with the fixed heading and a carriage return, and the engine's
    // text follows it.
    EXPECT_TRUE(setup->inst.ui.lastMessage().startsWith(QStringLiteral("删除失败!\r")));
    EXPECT_TRUE(setup->inst.ui.lastMessage().contains("locked record"));
    // All five records remain, so the delete of id 5 was undone along with the refused one. The
    // window's connection is not left inside a transaction.
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 5);
    EXPECT_FALSE(window->window->security().connection().inTransaction());
}

TEST_P(Log, AListThatCannotBeReadAfterTheDeleteIsNoFailedDelete)
{
    // The file account: a server holds the table the window reads until the window closes.
    if (GetParam())
        return;
    // Row 0 is id 5. The delete itself succeeds, and only the re-read of the list fails.
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    log->grid()->view()->selectRow(0);
    setup->account().execute("drop table sysuser");  // the list's query names it
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    // One record is gone, so the delete was committed before the re-read failed.
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 4);
    const QString said = setup->inst.ui.lastMessage();
    // The message is the engine's error naming sysuser, not the delete-failure message.
    EXPECT_FALSE(said.startsWith(QStringLiteral("删除失败!"))) << said.toStdString();
    EXPECT_TRUE(said.contains("sysuser")) << said.toStdString();
    // The list is left closed and the wait window is closed, even though the re-read failed.
    EXPECT_FALSE(log->log().list().isOpen());
    EXPECT_FALSE(setup->inst.ui.waitWindows.back().open);
}

TEST_P(Log, ThePreviewProposesItsPdfInTheExportFolder)
{
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    const QString exportFolder = setup->inst.file("export");
    const QString elsewhere = setup->inst.file("elsewhere");
    // Each case sets ExportPath in the installation's settings and gives the file name that the
    // preview's printer should propose.
    const struct {
        QString exportPath, expected;
        bool folderExists;
    } cases[] = {
        {QString(), exportFolder + QStringLiteral("/库存清单.pdf"), true},  // the installation's default
        {elsewhere, elsewhere + QStringLiteral("/库存清单.pdf"), true},
        {QString(), QString(), false},  // no such folder: the print dialog's own proposal
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportPath.toStdString());
        // Both folders are removed before each case, so only the folder the case creates exists.
        QDir(exportFolder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        if (c.folderExists)
            QDir().mkpath(c.exportPath.isEmpty() ? exportFolder : c.exportPath);
        IniFile(setup->inst.settings().path()).writeString("SystemConfig", "ExportPath", c.exportPath);
        QString proposed = "(no preview)";
        // The handler reads the proposed file name from the preview's printer, then closes the
        // modal. If the modal is not a preview, the proposal stays "(no preview)" and the
        // comparison fails.
        whenModal([&](QWidget *w) {
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(w))
                proposed = preview->printer()->outputFileName();
            w->close();
        });
        log->findChild<QAction *>("dxBarLargeButton_Print")->trigger();
        // allModalsServed confirms that the print action did open a modal.
        EXPECT_TRUE(allModalsServed());
        EXPECT_EQ(proposed, c.expected);
    }
}

TEST_P(Log, TheReportPrintsEveryRecordOnPagesAnIndependentReaderCounts)
{
    // Enough records for three pages.
    addInvoiceRecords(100);
    // A one-day query returns exactly the hundred added records, since the five seeded ones lie on
    // other days.
    query(QDate(2004, 3, 1), QDate(2004, 3, 1));
    ASSERT_EQ(log->log().list().recordCount(), 100);

    TempDir dir;
    const QString pdf = dir.file("syslog.pdf");
    int pages = 0;
    {
        // The writer is scoped so it is destroyed, and the file finished, before pdfinfo reads it.
        QPdfWriter writer(pdf);
        // The print time is fixed, and print returns the number of pages it wrote, which pdfinfo
        // then counts separately.
        pages = SysLogReport(log->log().list(), QDate(2004, 3, 1), QDate(2004, 3, 1))
                    .print(writer, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    }
    EXPECT_EQ(pages, 3);
    QProcess info;
    info.start("pdfinfo", {pdf});
    // The wait is bounded at 30 seconds, so a missing or hung pdfinfo fails the assertion instead
    // of blocking the test.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+3\\b"))) << out.toStdString();
    // 210 x 278 mm is 595 x 788 points.
    EXPECT_TRUE(out.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 788"))) << out.toStdString();
}

TEST_P(Log, ADeleteThatMeetsAnotherProgramsLockWaitsThenFailsHavingChangedNothing)
{
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    // The business application holds a write on the log.
    db::Connection other(setup->accountString);
    other.open();
    other.beginTransaction();
    other.execute("update syslog set s_note='busy' where id=5");
    // Row 0 is id 5, the locked record, so the delete meets the lock.
    log->grid()->setCurrentRow(0);
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    EXPECT_TRUE(setup->inst.ui.lastMessage().startsWith(QStringLiteral("删除失败!\r")))
        << setup->inst.ui.lastMessage().toStdString();
    // The other transaction is rolled back only after the delete has failed. Afterwards all five
    // records remain, and the list still shows five.
    other.rollback();
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 5);
    EXPECT_EQ(ids().size(), 5);
}

namespace {

// A template of the log's report: its own title, taller detail lines (20 records a page).
const char *const kLogTemplate = R"({
  "format": "console-report 1",
  "name": "操作日志",
  "paper": {"width": 210, "height": 297, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "header": {"height": 24, "items": [
    {"text": "模板中的操作日志", "x": 0, "y": 0, "width": 190, "height": 10, "align": "center", "font": {"size": 16, "bold": true}},
    {"text": "{first} 至 {last}", "x": 0, "y": 11, "width": 190, "height": 6},
    {"line": [0, 18, 190, 18]}
  ]},
  "detail": {"height": 12, "items": [
    {"field": "user_name", "x": 0, "y": 0, "width": 25, "height": 6},
    {"field": "s_datetime", "x": 60, "y": 0, "width": 50, "height": 6, "format": "yyyy-MM-dd hh:mm:ss"},
    {"field": "s_note", "x": 110, "y": 0, "width": 80, "height": 6}
  ]},
  "footer": {"height": 10, "items": [{"text": "页 {page} / {pages}", "x": 150, "y": 3, "width": 40, "height": 6, "align": "right"}]}
})";

// Starts the program, waits up to 30 seconds and returns what it wrote to standard output as UTF-8
// text.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_P(Log, TheTemplateNamedInReportPathIniReplacesTheBuiltInLayoutWhenItsFileExists)
{
    // Fifty records make two pages in the built-in layout and three in the template's.
    addInvoiceRecords(50);
    query(QDate(2004, 3, 1), QDate(2004, 3, 1));
    ASSERT_EQ(log->log().list().recordCount(), 50);

    TempDir dir;
    const QString templateFile = dir.file("syslog-template.rpt");
    const QString reportPath = dir.file("ReportPath.ini");
    // The key as another program might write it: the lookup ignores letter case.
    writeBytes(reportPath, ("[REPORT_FILE PATH]\r\nw_SysLog_Manage.ppReport1=" + templateFile + "\r\n").toUtf8());
    // The program-wide report path file is swapped for this test's own and put back at the end.
    const QString saved = Program::instance().reportPathFile;
    Program::instance().reportPathFile = reportPath;

    // In the template, 297 mm less 20 mm of margins, 24 of header and 10 of footer leaves 243 mm,
    // which holds 20 lines of 12 mm. So 50 records take pages of 20, 20 and 10. A4 height is about
    // 841.9 points, which pdfinfo may print as 841 or 842.
    struct Case {
        bool fileExists;
        int pages;
        const char *seen, *notSeen, *paper;
    } cases[] = {
        // No file under the name: the built-in layout, 210 x 278 mm.
        {false, 2, "操作员编号", "模板中的操作", "595(\\.\\d+)? x 788"},
        // The template: its title, its paper (A4) and 20 records a page.
        {true, 3, "模板中的操作", "操作员编号", "595(\\.\\d+)? x 84[12]"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.fileExists);
        if (k.fileExists)
            writeBytes(templateFile, kLogTemplate);
        // The grids are prepared again in each case, so the report looks up the template anew and
        // sees whether the file now exists.
        prepareGrids(log.get());
        // The template name comes from ReportPath.ini even while the file is absent; only the
        // file's existence chooses the layout.
        ASSERT_EQ(log->report()->templateFile(), templateFile);
        const QString pdf = dir.file("report.pdf");
        int pages = 0;
        {
            QPdfWriter writer(pdf);
            pages = log->report()->print(writer, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        }
        EXPECT_EQ(pages, k.pages);
        const QString info = run("pdfinfo", {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(k.pages))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+") + k.paper))) << info.toStdString();
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(text.contains(QString::fromUtf8(k.seen))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(k.notSeen)));
        if (k.fileExists) {
            // Id 109 is stamped 09:49, printed in the template's own date-time format.
            EXPECT_TRUE(text.contains("2004-03-01 09:49:00"));  // the template's own date-time form
            // {page} / {pages} on each page (the reader drops the blanks).
            for (const char *page : {"1\\s*/\\s*3", "3\\s*/\\s*3"})
                EXPECT_TRUE(text.contains(QRegularExpression(QString::fromLatin1(page)))) << page;
        }
    }
    Program::instance().reportPathFile = saved;
}

TEST_P(Log, ADamagedTemplateIsNamedWithWhatFailedAndNothingIsPrinted)
{
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    TempDir dir;
    const QString templateFile = dir.file("broken.rpt");
    const QString reportPath = dir.file("ReportPath.ini");
    // Here the key is written entirely in upper case, the other side of the case-insensitive
    // lookup.
    writeBytes(reportPath, ("[REPORT_FILE PATH]\r\nW_SYSLOG_MANAGE.PPREPORT1=" + templateFile + "\r\n").toUtf8());
    const QString saved = Program::instance().reportPathFile;
    Program::instance().reportPathFile = reportPath;
    prepareGrids(log.get());

    const struct {
        QByteArray content;
        const char *what;
    } cases[] = {
        {"{\"format\": \"console-report 1\",\n \"paper\": {\"width\": 210 \"height\": 297}}", "JSON 格式错误，第2行"},
        {"{\"format\": \"console-report 1\", \"paper\": {\"width\": 210, \"height\": 297}, \"detail\": {\"height\": \"six\"}}",
         "detail.height: 应为数字"},
        {"{\"format\": \"console-report 1\", \"paper\": {\"width\": 210, \"height\": 297}, \"detail\": {\"height\": 6, "
         "\"items\": [{\"field\": \"no_such_field\", \"x\": 0, \"y\": 0, \"width\": 9, \"height\": 6}]}}",
         "detail.items[0].field: 报表的数据中没有字段“no_such_field”"},
    };
    for (const auto &k : cases) {
        writeBytes(templateFile, k.content);
        // A preview that opened anyway is closed, and counted.
        whenModal([](QWidget *w) { w->close(); });
        log->findChild<QAction *>("dxBarLargeButton_Print")->trigger();
        // No modal served means the print action stopped before any preview opened. clearModals
        // then drops the unused handler, so it does not catch the next case's modal.
        EXPECT_FALSE(allModalsServed());
        clearModals();
        const QString message = setup->inst.ui.lastMessage();
        // The message begins with the fixed heading and then the template's path, each followed by
        // a carriage return.
        EXPECT_TRUE(message.startsWith(QStringLiteral("报表模板文件有错误!\r") + templateFile + "\r")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(k.what))) << message.toStdString();
    }
    Program::instance().reportPathFile = saved;
}

namespace {

// The buttons of every tool bar of a window that have no picture.
QStringList buttonsWithoutPicture(QWidget *window)
{
    QStringList names;
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (!a->isSeparator() && a->icon().isNull())
                names << a->objectName();
    return names;
}

}  // namespace

TEST_P(Log, TheToolBarsOfTheSecurityWindowsShowPictures)
{
    // Both the security window and the log window are checked; an empty list means every
    // non-separator button has an icon.
    EXPECT_EQ(buttonsWithoutPicture(window->window), QStringList());
    EXPECT_EQ(buttonsWithoutPicture(log.get()), QStringList());
}

// 系统日志: the date bounds, the newest-first list with the users' names, deleting the
// selected records in one transaction, and the report's built-in layout.

#include "SecurityFixture.h"
#include "security/ui/SysLogReport.h"
#include "security/ui/Tw_SysLog_Manage.h"

#include <QDateEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

class Log : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        setup = std::make_unique<SecuritySetup>(GetParam());
        if (!setup->ready)
            GTEST_SKIP();
        db::Connection &c = setup->account();
        c.execute("delete from syslog");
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
            p.set("t", QDateTime::fromString(QString::fromLatin1(r.time), "yyyy-MM-dd hh:mm:ss"));
            p.set("n", QString::fromUtf8(r.note));
            c.execute("insert into syslog (id, user_name, s_datetime, s_note) values (:id, :u, :t, :n)", p);
        }
        window = std::make_unique<SecurityWindow>();
        window->connectRow(0);
        log = std::make_unique<Tw_SysLog_Manage>(window->window->security().connection(), window->window);
    }
    void TearDown() override
    {
        log.reset();
        window.reset();
        setup.reset();
    }
    void query(QDate first, QDate last)
    {
        find<QDateEdit>(log.get(), "DateTimePicker1")->setDate(first);
        find<QDateEdit>(log.get(), "DateTimePicker2")->setDate(last);
        log->findChild<QAction *>("dxBarLargeButton_Query")->trigger();
    }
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

INSTANTIATE_TEST_SUITE_P(, Log, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SqlServer" : "Access"; });

}  // namespace

TEST_P(Log, OpensEmptyOnTheStoredDatesAndQueriesWholeDaysNewestFirst)
{
    EXPECT_EQ(find<QDateEdit>(log.get(), "DateTimePicker1")->date(), QDate(2002, 12, 5));
    EXPECT_EQ(find<QDateEdit>(log.get(), "DateTimePicker2")->date(), QDate(2003, 12, 5));
    EXPECT_FALSE(log->log().list().isOpen());

    query(QDate(2004, 2, 3), QDate(2004, 2, 5));
    EXPECT_EQ(ids(), (QList<int>{4, 3, 2}));
    // A record whose user is gone is listed with an empty name.
    db::DataSet &l = log->log().list();
    EXPECT_TRUE(l.value(0, l.fieldIndex("user_fullname")).toString().trimmed().isEmpty());
    EXPECT_EQ(l.value(1, l.fieldIndex("user_fullname")).toString().trimmed(), QStringLiteral("李红"));
    // 操作日期 in the long date format followed by the time.
    QAbstractItemModel *model = log->grid()->view()->model();
    EXPECT_EQ(model->index(0, 2).data().toString(),
              QLocale().toString(QDate(2004, 2, 5), QLocale::LongFormat) + QStringLiteral(" 23:59:59"));

    query(QDate(2004, 2, 5), QDate(2004, 2, 3));
    EXPECT_TRUE(ids().isEmpty());
}

TEST_P(Log, DeletesExactlyTheSelectedRecordsInOneTransaction)
{
    query(QDate(2004, 2, 1), QDate(2004, 2, 28));
    ASSERT_EQ(ids(), (QList<int>{5, 4, 3, 2, 1}));
    QTableView *view = log->grid()->view();
    view->selectionModel()->clear();
    for (int row : {0, 2, 4})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    EXPECT_EQ(setup->inst.ui.messages.front().text, QStringLiteral("确信删除选择的系统日志吗?"));
    EXPECT_EQ(ids(), (QList<int>{4, 2}));
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 2);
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
    for (int row : {0, 2})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    EXPECT_TRUE(setup->inst.ui.lastMessage().startsWith(QStringLiteral("删除失败!\r")));
    EXPECT_TRUE(setup->inst.ui.lastMessage().contains("locked record"));
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 5);
    EXPECT_FALSE(window->window->security().connection().inTransaction());
}

TEST_P(Log, TheReportPrintsEveryRecordOnPagesAnIndependentReaderCounts)
{
    // Enough records for three pages.
    db::Connection &c = setup->account();
    c.beginTransaction();
    for (int i = 100; i < 200; ++i) {
        db::Params p;
        p.set("id", i);
        p.set("t", QDateTime(QDate(2004, 3, 1), QTime(8, 0)).addSecs(i * 60));
        c.execute("insert into syslog (id, user_name, s_datetime, s_note) values (:id, '001', :t, '开票')", p);
    }
    c.commit();
    query(QDate(2004, 3, 1), QDate(2004, 3, 1));
    ASSERT_EQ(log->log().list().recordCount(), 100);

    TempDir dir;
    const QString pdf = dir.file("syslog.pdf");
    int pages = 0;
    {
        QPdfWriter writer(pdf);
        pages = SysLogReport(log->log().list(), QDate(2004, 3, 1), QDate(2004, 3, 1))
                    .print(writer, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    }
    EXPECT_EQ(pages, 3);
    QProcess info;
    info.start("pdfinfo", {pdf});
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
    log->grid()->setCurrentRow(0);
    setup->inst.ui.answerMessages({UiServices::Ok});
    log->findChild<QAction *>("dxBarLargeButton_Delete")->trigger();
    EXPECT_TRUE(setup->inst.ui.lastMessage().startsWith(QStringLiteral("删除失败!\r")))
        << setup->inst.ui.lastMessage().toStdString();
    other.rollback();
    EXPECT_EQ(rowCount(setup->account(), "syslog"), 5);
    EXPECT_EQ(ids().size(), 5);
}

// The database manager driven as a user: list a workbook's scripts, show one, connect
// to an Access file or a database on the private PostgreSQL server, run the ticked ones.

#include "core/Program.h"
#include "dbtools/SqlWorkbook.h"
#include "dbtools/ui/Tw_DatabaseManage.h"
#include "dbtools/ui/Tw_ShowSQL.h"
#include "platform/ConnectionString.h"
#include "support/Bytes.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// Item texts in list order, which is the order the window sorted them into.
QStringList listed(const Tw_DatabaseManage &w)
{
    QStringList names;
    for (int i = 0; i < w.CheckListBox_SQLList->count(); ++i)
        names << w.CheckListBox_SQLList->item(i)->text();
    return names;
}

// Ticks every item with that text and leaves the others as they are, so calls add up.
void tick(Tw_DatabaseManage &w, const QString &name)
{
    for (int i = 0; i < w.CheckListBox_SQLList->count(); ++i)
        if (w.CheckListBox_SQLList->item(i)->text() == name)
            w.CheckListBox_SQLList->item(i)->setCheckState(Qt::Checked);
}

// The parameter picks the target: false is an Access file, true is a database on the PostgreSQL
// server, set up through the SQLServer choice. Declaring ui before w keeps it alive for the
// window's whole life.
class DatabaseManage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        w.show();
        QApplication::setActiveWindow(&w);
    }

    // A workbook with the worksheets b, a and c (in that order in the file).
    QString workbook(const QString &scriptB = QStringLiteral("create table t_b (code int)"))
    {
        const QString path = dir.file(QStringLiteral("scripts.xls"));
        SqlWorkbook::write(path, {{QStringLiteral("b"), {scriptB}, {QStringLiteral("表 b")}},
                                  {QStringLiteral("a"),
                                   {QStringLiteral("create table t_a ("), QStringLiteral("    code int"), QStringLiteral(")")},
                                   {QStringLiteral("表 a"), QString(), QStringLiteral("结束")}},
                                  {QStringLiteral("c"), {QStringLiteral("create table t_c (code int)")}, {}}});
        return path;
    }

    // Clicking the button loads the worksheet list from the given path.
    void formList(const QString &path)
    {
        w.dxButtonEdit_Excel->setText(path);
        w.Button_Excel->click();
    }

    // The target of the run: an encrypted Access file, or a fresh database on the server.
    // Returns a connection string to look at it afterwards; empty when there is no server.
    QString connectTarget(bool server)
    {
        if (!server) {
            const QString file = dir.file(QStringLiteral("target.mdb"));
            db::sqlite::createFile(file, QStringLiteral("Pw1"));
            w.RadioButton_Access->setChecked(true);
            w.dxButtonEdit_AccountPath->setText(file);
            w.dxEdit_AccessPassword->setText(QStringLiteral(" Pw1 "));
            w.Button_Connect->click();
            return connstr::accessClosed(file, QStringLiteral("Pw1"));
        }
        // Without a server, the empty return makes each server test end early without failing.
        const PgServer *pg = requirePg();
        if (!pg)
            return QString();
        const QString database = createPgDatabase(QStringLiteral("dbm"));
        w.RadioButton_SQLServer->setChecked(true);
        w.dxEdit_ServerName->setText(pg->dataSource());
        w.dxEdit_DatabaseName->setText(database);
        w.dxEdit_UserName->setText(pg->user);
        w.dxEdit_Password->setText(pg->password);
        w.Button_Connect->click();
        return connstr::sqlServer(pg->user, pg->password, database, pg->dataSource());
    }

    ScriptedUi ui;
    TempDir dir;
    Tw_DatabaseManage w;
};

// Gives the two instances readable names, Access and SqlServer.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseManage, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SqlServer" : "Access"; });

TEST_P(DatabaseManage, ListsSortedAndRunsTheTickedScripts)
{
    formList(workbook());
    // Worksheets come back sorted, with a trailing $, whatever their order in the file. Running
    // stays off until a target is connected.
    EXPECT_EQ(listed(w), QStringList({"a$", "b$", "c$"}));
    EXPECT_TRUE(w.Button_AllChoose->isEnabled());
    EXPECT_TRUE(w.Button_ShowSQL->isEnabled());
    EXPECT_FALSE(w.Button_ExecSQL->isEnabled());

    const QString target = connectTarget(GetParam());
    if (target.isEmpty())
        return;
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("数据库联接成功!")});
    ASSERT_TRUE(w.Button_ExecSQL->isEnabled());
    tick(w, QStringLiteral("a$"));
    tick(w, QStringLiteral("c$"));
    w.Button_ExecSQL->click();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("执行成功!"));
    // Two messages in all: the connection message and the success message.
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_FALSE(w.Gauge->isVisible());
    // The gauge counts every listed script, 3, not only the 2 ticked, and is hidden when the run
    // ends.
    EXPECT_EQ(w.Gauge->maximum(), 3);
    EXPECT_EQ(w.Gauge->value(), 3);

    db::Connection check(target);
    check.open();
    const QStringList tables = check.tableNames();
    // Only the ticked scripts ran: t_a and t_c exist, t_b does not.
    EXPECT_TRUE(tables.contains(QStringLiteral("t_a")));
    EXPECT_FALSE(tables.contains(QStringLiteral("t_b")));
    EXPECT_TRUE(tables.contains(QStringLiteral("t_c")));
}

TEST_P(DatabaseManage, NothingTickedStillEndsWithSuccess)
{
    formList(workbook());
    if (connectTarget(GetParam()).isEmpty())
        return;
    // Choosing all and then none leaves nothing ticked; the run still reports success and walks
    // the gauge over all 3 items.
    w.Button_AllChoose->click();
    w.Button_AllNoChoose->click();
    ui.messages.clear();
    w.Button_ExecSQL->click();
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("执行成功!")});
    EXPECT_EQ(w.Gauge->value(), 3);
}

TEST_P(DatabaseManage, FailedScriptIsReportedAndTheOthersRun)
{
    // A misspelled keyword makes b's script fail on either engine.
    formList(workbook(QStringLiteral("create tabel t_b (code int)")));
    const QString target = connectTarget(GetParam());
    if (target.isEmpty())
        return;
    w.Button_AllChoose->click();
    ui.messages.clear();
    w.Button_ExecSQL->click();
    // Scripts run in list order a, b, c. The failure of b is reported as a warning, with the
    // engine's text after the fixed prefix, and the run goes on to c before reporting success.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("执行失败!\r")));
    EXPECT_GT(ui.messages[0].text.size(), QStringLiteral("执行失败!\r").size());
    EXPECT_EQ(ui.messages[0].flags, UiServices::Warning);
    EXPECT_EQ(ui.messages[1].text, QStringLiteral("执行成功!"));
    db::Connection check(target);
    check.open();
    EXPECT_TRUE(check.tableNames().contains(QStringLiteral("t_a")));
    EXPECT_TRUE(check.tableNames().contains(QStringLiteral("t_c")));
}

// A script goes as one command: an Access file takes one statement (a comment may follow)
// and refuses a second one unrun; the server runs the whole batch.
TEST_P(DatabaseManage, AnAccessScriptHoldsOneStatementAServerScriptABatch)
{
    const bool server = GetParam();
    const QString path = dir.file(QStringLiteral("one.xls"));
    SqlWorkbook::write(path, {{QStringLiteral("a"), {QStringLiteral("create table t_a (code int)")}, {}},
                              {QStringLiteral("b"), {QStringLiteral("create table t_b (code int); -- 表 b")}, {}},
                              {QStringLiteral("c"), {QStringLiteral("create table t_c (code int); drop table t_a")}, {}}});
    formList(path);
    const QString target = connectTarget(server);
    if (target.isEmpty())
        return;
    w.Button_AllChoose->click();
    ui.messages.clear();
    w.Button_ExecSQL->click();
    // The earlier clear dropped the connection message. Access reports c as a failure and then
    // success, while the server reports only success.
    ASSERT_EQ(ui.messages.size(), server ? 1u : 2u) << ui.messageTexts().join('\n').toStdString();
    if (!server)
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("执行失败!\r一次只能执行一条SQL语句")))
            << ui.messages[0].text.toStdString();
    db::Connection check(target);
    check.open();
    const QStringList tables = check.tableNames();
    EXPECT_TRUE(tables.contains(QStringLiteral("t_b")));
    EXPECT_EQ(tables.contains(QStringLiteral("t_c")), server);
    // On Access, c is refused before any of it runs, so t_c is never created and t_a is not
    // dropped. The server runs c whole, creating t_c and dropping t_a.
    EXPECT_EQ(tables.contains(QStringLiteral("t_a")), !server);
}

TEST_P(DatabaseManage, ConnectionFailureIsReportedAndRunStaysOff)
{
    formList(workbook());
    // Access is chosen at start, so only the path and password are set here.
    if (!GetParam()) {
        const QString file = dir.file(QStringLiteral("other.mdb"));
        db::sqlite::createFile(file, QStringLiteral("right"));
        w.dxButtonEdit_AccountPath->setText(file);
        w.dxEdit_AccessPassword->setText(QStringLiteral("RIGHT"));  // the case is kept
    } else {
        const PgServer *pg = requirePg();
        if (!pg)
            return;
        w.RadioButton_SQLServer->setChecked(true);
        w.dxEdit_ServerName->setText(pg->dataSource());
        w.dxEdit_DatabaseName->setText(QStringLiteral("postgres"));
        w.dxEdit_UserName->setText(pg->user);
        w.dxEdit_Password->setText(QStringLiteral("wrong"));
    }
    // A failed connection gives one message, the prefix plus the engine's own text. Running stays
    // off, and focus goes to the first box of the chosen target.
    w.Button_Connect->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("数据库联接失败!\r")));
    EXPECT_GT(ui.lastMessage().size(), QStringLiteral("数据库联接失败!\r").size());
    EXPECT_FALSE(w.Button_ExecSQL->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(),
              GetParam() ? static_cast<QWidget *>(w.dxEdit_ServerName) : w.dxButtonEdit_AccountPath);
}

// The same window without a parameter, for behaviour that needs no target.
class DatabaseManageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.show();
        QApplication::setActiveWindow(&w);
    }
    ScriptedUi ui;
    TempDir dir;
    Tw_DatabaseManage w;
};

TEST_F(DatabaseManageWindow, StartsWithTheListButtonsOffAndAccessChosen)
{
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据库管理"));
    // All four list buttons stay off until a worksheet list has been loaded.
    for (QPushButton *b : {w.Button_AllChoose, w.Button_AllNoChoose, w.Button_ShowSQL, w.Button_ExecSQL})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.RadioButton_Access->isChecked());
    EXPECT_TRUE(w.dxButtonEdit_AccountPath->isVisible());
    EXPECT_FALSE(w.dxEdit_ServerName->isVisible());
    EXPECT_FALSE(w.Gauge->isVisible());
    EXPECT_EQ(w.dxEdit_AccessPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.dxEdit_Password->echoMode(), QLineEdit::Password);
    // The installation's own script workbook is proposed.
    EXPECT_EQ(w.dxButtonEdit_Excel->text(), Program::instance().inProgramFolder(QStringLiteral("SQL.XLS")));

    // Switching the target only switches the page.
    w.dxButtonEdit_AccountPath->setText(QStringLiteral("a.mdb"));
    // Switching the target only changes the visible page; what was typed on each page is kept.
    w.RadioButton_SQLServer->setChecked(true);
    EXPECT_TRUE(w.dxEdit_ServerName->isVisible());
    w.dxEdit_ServerName->setText(QStringLiteral("srv"));
    w.RadioButton_Access->setChecked(true);
    EXPECT_EQ(w.dxButtonEdit_AccountPath->text(), QStringLiteral("a.mdb"));
    EXPECT_EQ(w.dxEdit_ServerName->text(), QStringLiteral("srv"));
}

TEST_F(DatabaseManageWindow, MissingInputsAreNamedAndFocused)
{
    const QString book = dir.file(QStringLiteral("s.xls"));
    SqlWorkbook::write(book, {{QStringLiteral("a"), {QStringLiteral("select 1")}, {}}});
    // The cases run in order on one window, each building on the state the previous one left. For
    // example, the server choice stays on and each later case fills one more box. Focus is moved
    // to Exit first, so a focus check shows the window moved it.
    struct Case {
        std::function<void()> act;
        QString message;
        QWidget *focus;
    } cases[] = {
        {[&] { w.dxButtonEdit_Excel->setText(QStringLiteral("  ")); w.Button_Excel->click(); },
         QStringLiteral("请选择Excel文件!"), nullptr},
        {[&] { w.dxButtonEdit_Excel->setText(dir.file(QStringLiteral("none.xls"))); w.Button_Excel->click(); },
         QStringLiteral("Excel文件不存在!"), nullptr},
        {[&] { w.dxButtonEdit_AccountPath->setText(dir.file(QStringLiteral("none.mdb"))); w.Button_Connect->click(); },
         QStringLiteral("请选择帐套文件路径!"), w.dxButtonEdit_AccountPath},
        {[&] { w.RadioButton_SQLServer->setChecked(true); w.Button_Connect->click(); },
         QStringLiteral("请输入数据库服务器名!"), w.dxEdit_ServerName},
        {[&] { w.dxEdit_ServerName->setText(QStringLiteral("srv")); w.Button_Connect->click(); },
         QStringLiteral("请输入数据库名!"), w.dxEdit_DatabaseName},
        {[&] { w.dxEdit_DatabaseName->setText(QStringLiteral("db")); w.Button_Connect->click(); },
         QStringLiteral("请输入用户名!"), w.dxEdit_UserName},
    };
    // A path of spaces counts as empty. A missing mdb file gets the same message as no path at
    // all, and the server boxes are checked in the order server, database, user.
    for (const Case &c : cases) {
        w.Button_Exit->setFocus();
        ui.messages.clear();
        c.act();
        EXPECT_EQ(ui.messageTexts(), QStringList{c.message});
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.message.toStdString();
        }
    }
    // None of these cases loaded a worksheet list.
    EXPECT_TRUE(listed(w).isEmpty());
}

TEST_F(DatabaseManageWindow, ShowsTheSelectedScriptWithItsRemarks)
{
    const QString book = dir.file(QStringLiteral("s.xls"));
    SqlWorkbook::write(book, {{QStringLiteral("only"),
                               {QStringLiteral("create table x ("), QStringLiteral("    a int  "), QStringLiteral(")")},
                               {QStringLiteral("表 x"), QString(), QStringLiteral("完")}}});
    // The queued answer is returned by the next file dialog. The dialog filter uses the
    // description|pattern form, and focus is left on the filled box.
    ui.answerFile(book);
    find<QAction>(&w, QStringLiteral("dxButtonEdit_Excel_Button"))->trigger();
    EXPECT_EQ(ui.fileDialogs.back().filter, QStringLiteral("Excel File (*.xls)|*.xls"));
    EXPECT_EQ(QApplication::focusWidget(), w.dxButtonEdit_Excel);
    w.Button_Excel->click();
    ASSERT_EQ(listed(w), QStringList{"only$"});

    // Nothing selected: nothing shown.
    w.CheckListBox_SQLList->clearSelection();
    w.CheckListBox_SQLList->setCurrentItem(nullptr);
    w.Button_ShowSQL->click();

    w.CheckListBox_SQLList->setCurrentRow(0);
    QString sql, remarks, title;
    whenModal([&](QWidget *dialog) {
        title = dialog->windowTitle();
        sql = find<QPlainTextEdit>(dialog, QStringLiteral("Memo_SQL"))->toPlainText();
        remarks = find<QPlainTextEdit>(dialog, QStringLiteral("Memo_Remark"))->toPlainText();
        static_cast<QDialog *>(dialog)->reject();
    });
    w.Button_ShowSQL->click();
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(title, QStringLiteral("显示SQL语法"));
    // Script lines are joined with newlines and trailing spaces are kept. An empty remark line
    // stays as an empty line.
    EXPECT_EQ(sql, QStringLiteral("create table x (\n    a int  \n)"));
    EXPECT_EQ(remarks, QStringLiteral("表 x\n\n完"));
    EXPECT_TRUE(ui.messages.empty());

    // The Access file button fills its box.
    ui.answerFile(QStringLiteral("/data/acc.mdb"));
    find<QAction>(&w, QStringLiteral("dxButtonEdit_AccountPath_Button"))->trigger();
    EXPECT_EQ(ui.fileDialogs.back().filter, QStringLiteral("mdb Files(*.mdb)|*.mdb"));
    EXPECT_EQ(w.dxButtonEdit_AccountPath->text(), QStringLiteral("/data/acc.mdb"));
}

TEST_F(DatabaseManageWindow, UnreadableWorkbookIsShownByTheDefaultErrorDisplay)
{
    // A file with plain text in it is not a workbook. The error reaches the user as one message
    // with text, ShowSQL stays off, and the window stays open.
    const QString bad = dir.file(QStringLiteral("bad.xls"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    w.dxButtonEdit_Excel->setText(bad);
    w.Button_Excel->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.lastMessage().isEmpty());
    EXPECT_FALSE(w.Button_ShowSQL->isEnabled());
    EXPECT_TRUE(w.isVisible());
}

}  // namespace

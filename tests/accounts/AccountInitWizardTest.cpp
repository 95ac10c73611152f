// The initialisation wizard and the account manager's init command, driven as a user.

#include "accounts/AccountInitCommand.h"
#include "accounts/ui/Tw_AccountInitWizard.h"
#include "core/SchemaInstall.h"
#include "platform/ConnectionString.h"

#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sets the line edit's text directly, without key events, so no typing rules of the field take
// part.
void setText(QWidget *w, const char *name, const QString &text)
{
    find<QLineEdit>(w, name)->setText(text);
}

// Button_down is both next and, on page 7, finish (its text then reads 完成).
void pressNext(QWidget *w)
{
    find<QPushButton>(w, "Button_down")->click();
}

int pageOf(QWidget *w)
{
    // The stack's index starts at 0; the tests count pages from 1, the welcome page being 1.
    return find<QStackedWidget>(w, "PageControl")->currentIndex() + 1;
}

// True when the window's focus is on the named control (or inside it, for a spin box).
bool focusOn(QWidget *w, const char *name)
{
    QWidget *control = find<QWidget>(w, name);
    QWidget *focused = w->focusWidget();
    return focused && (focused == control || control->isAncestorOf(focused));
}

void pressEnter(QWidget *w)
{
    // The key goes to whichever widget holds the focus, as a user's Enter would; ASSERT_TRUE here
    // only returns from this helper.
    QWidget *target = w->focusWidget();
    ASSERT_TRUE(target);
    QTest::keyClick(target, Qt::Key_Return);
}

// Drives the wizard when it appears; a wizard the actions leave open (a failed
// expectation) is cancelled, so that the command under test returns.
void whenWizard(std::function<void(QWidget *)> act)
{
    whenModal([act = std::move(act)](QWidget *w) {
        act(w);
        // Button3 is the cancel button, whose text is 取消 on the welcome page.
        if (w->isVisible())
            find<QPushButton>(w, "Button3")->click();
    });
}

// What the tests type into the wizard.
struct Typed {
    QString id = "12345678";
    // The spaces around the name, user name and password let the write test check trimming: it
    // expects them without spaces, and user name and password upper-cased.
    QString name = "  澜拓摩托车销售有限公司 ";
    QString shortName = "澜拓摩托";
    QString address = "长江路88号";
    QString telephone = "025-1234567";
    QString fax = "025-7654321";
    QString postCode = "210000";
    QString bankName = "工商银行";
    QString bankNo = "6222000011112222";
    QString userName = " admin ";
    QString password = " Pass1 ";
    QString fullName = "管理员";
    QString storage = "一号库";
    QString area = "华东";
    // Days 26 and 25 with the flag cleared are what the write test recomputes through
    // financePeriods(26, 25, false).
    int firstDay = 26;
    int lastDay = 25;
    bool acrossYears = false;
};

// From page 1 to page 7, filling every page on the way.
void fillToLastPage(QWidget *w, const Typed &t)
{
    // The first press leaves the welcome page; each later press passes the page just filled,
    // because each required field has text. A failed check leaves the wizard on an earlier page,
    // so callers assert page 7.
    pressNext(w);
    setText(w, "dxEdit_ID", t.id);
    setText(w, "dxEdit_Name", t.name);
    setText(w, "dxEdit_Short", t.shortName);
    setText(w, "dxEdit_Addr", t.address);
    setText(w, "dxEdit_LxTele", t.telephone);
    setText(w, "dxEdit_LxFax", t.fax);
    setText(w, "dxEdit_Post", t.postCode);
    setText(w, "dxEdit_BankName", t.bankName);
    setText(w, "dxEdit_BankNo", t.bankNo);
    pressNext(w);
    setText(w, "dxEdit_UserName", t.userName);
    setText(w, "dxEdit_Password", t.password);
    setText(w, "dxEdit_Password1", t.password);
    setText(w, "dxEdit_FullName", t.fullName);
    pressNext(w);
    setText(w, "dxEdit_Storage", t.storage);
    pressNext(w);
    setText(w, "dxEdit_Area", t.area);
    pressNext(w);
    // Page 6 holds the two day spin boxes and the across-years radio buttons.
    find<QSpinBox>(w, "SpinEdit_day1")->setValue(t.firstDay);
    find<QSpinBox>(w, "SpinEdit_day2")->setValue(t.lastDay);
    find<QRadioButton>(w, t.acrossYears ? "RadioButton_yes" : "RadioButton_no")->click();
    pressNext(w);
}

// ---------------------------------------------------------------------------------------
// The window alone

class AccountInitWindow : public ::testing::Test {
protected:
    // Members are built in declaration order, so ui exists before the wizard and collects its
    // messages.
    ScriptedUi ui;
    db::Connection connection;  // never opened: nothing here writes
    // The year provider returns 2004, so the tests do not depend on the clock.
    Tw_AccountInitWizard wizard{connection, [] { return 2004; }};

    // Shown so that focus and visibility can be checked.
    void SetUp() override { wizard.show(); }
};

TEST_F(AccountInitWindow, OpensOnTheWelcomePage)
{
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("新帐套初始化向导"));
    EXPECT_EQ(pageOf(&wizard), 1);
    EXPECT_FALSE(find<QPushButton>(&wizard, "Button_up")->isEnabled());
    EXPECT_EQ(find<QPushButton>(&wizard, "Button_up")->text(), QStringLiteral("<上一步"));
    EXPECT_EQ(find<QPushButton>(&wizard, "Button_down")->text(), QStringLiteral("下一步>"));
    EXPECT_EQ(find<QPushButton>(&wizard, "Button3")->text(), QStringLiteral("取消"));
    EXPECT_TRUE(focusOn(&wizard, "Button_down"));
    // Newlines are removed, so a wrapped label still matches.
    EXPECT_EQ(find<QLabel>(&wizard, "Label_motto")->text().remove('\n'), QStringLiteral("工欲善其事，必先利其器"));

    // The values a fresh wizard proposes before anything is typed.
    EXPECT_EQ(find<QLineEdit>(&wizard, "dxEdit_ID")->text(), QStringLiteral("00000000"));
    EXPECT_EQ(find<QLineEdit>(&wizard, "dxEdit_Storage")->text(), QStringLiteral("整车库"));
    EXPECT_EQ(find<QSpinBox>(&wizard, "SpinEdit_day1")->value(), 1);
    EXPECT_EQ(find<QSpinBox>(&wizard, "SpinEdit_day2")->value(), 31);
    EXPECT_TRUE(find<QRadioButton>(&wizard, "RadioButton_yes")->isChecked());
    EXPECT_FALSE(find<QRadioButton>(&wizard, "RadioButton_no")->isChecked());
    for (const char *name : {"SpinEdit_day1", "SpinEdit_day2"}) {
        EXPECT_EQ(find<QSpinBox>(&wizard, name)->minimum(), 1);
        EXPECT_EQ(find<QSpinBox>(&wizard, name)->maximum(), 31);
    }
    const std::pair<const char *, int> lengths[] = {
        {"dxEdit_Name", 60},    {"dxEdit_Short", 20},    {"dxEdit_Addr", 60},    {"dxEdit_LxTele", 20},
        {"dxEdit_LxFax", 20},   {"dxEdit_Post", 6},      {"dxEdit_BankName", 40}, {"dxEdit_BankNo", 30},
        {"dxEdit_ID", 8},       {"dxEdit_UserName", 10}, {"dxEdit_Password", 10}, {"dxEdit_Password1", 10},
        {"dxEdit_FullName", 20}, {"dxEdit_Storage", 20}, {"dxEdit_Area", 20},
    };
    for (const auto &[name, length] : lengths)
        EXPECT_EQ(find<QLineEdit>(&wizard, name)->maxLength(), length) << name;
    // Lower case typed into the three login fields must show as upper case.
    for (const char *name : {"dxEdit_UserName", "dxEdit_Password", "dxEdit_Password1"}) {
        setText(&wizard, name, "ab1c");
        EXPECT_EQ(find<QLineEdit>(&wizard, name)->text(), QStringLiteral("AB1C")) << name;  // upper case as typed
    }
    EXPECT_EQ(find<QLineEdit>(&wizard, "dxEdit_Password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>(&wizard, "dxEdit_Password1")->echoMode(), QLineEdit::Password);
}

TEST_F(AccountInitWindow, PageChecksInOrder)
{
    auto *up = find<QPushButton>(&wizard, "Button_up");
    auto *down = find<QPushButton>(&wizard, "Button_down");
    pressNext(&wizard);
    EXPECT_EQ(pageOf(&wizard), 2);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_EQ(down->text(), QStringLiteral("下一步"));
    EXPECT_TRUE(focusOn(&wizard, "dxEdit_ID"));
    // the proposed number is selected: what is typed replaces it
    auto *id = find<QLineEdit>(&wizard, "dxEdit_ID");
    QTest::keyClicks(id, "0012");
    EXPECT_EQ(id->text(), QStringLiteral("0012"));

    // Page 2: number, name, short name, address, in this order.
    struct Step {
        const char *control;
        QString text;
        QString message;  // empty: the page is left
        const char *focus;
    };
    const QString badId = QStringLiteral("单位编号输入错误(必须为八位编号)!");
    // Each step sets one control and presses next, and the fields keep what earlier steps typed,
    // so the order of the steps is the order of the page's checks.
    const std::vector<Step> page2 = {
        {"dxEdit_ID", "1234567", badId, "dxEdit_ID"},
        {"dxEdit_ID", " 1234567", badId, "dxEdit_ID"},  // eight characters that trim to seven
        {"dxEdit_ID", "00000000", QStringLiteral("请输入单位名称!"), "dxEdit_Name"},
        {"dxEdit_Name", "  ", QStringLiteral("请输入单位名称!"), "dxEdit_Name"},
        {"dxEdit_Name", "澜拓", QStringLiteral("请输入单位简称!"), "dxEdit_Short"},
        {"dxEdit_Short", "澜", QStringLiteral("请输入单位地址!"), "dxEdit_Addr"},
        {"dxEdit_Addr", "长江路", QString(), nullptr},
    };
    // Both passwords start empty and so match; "A" against empty differs, while "A " against "A"
    // passes, so a trailing space does not count as a difference.
    const std::vector<Step> page3 = {
        {"dxEdit_UserName", " ", QStringLiteral("请输入操作员代码!"), "dxEdit_UserName"},
        {"dxEdit_UserName", "U1", QStringLiteral("请输入操作员名称!"), "dxEdit_FullName"},  // empty passwords match
        {"dxEdit_Password", "A", QStringLiteral("两次输入的操作员口令不一致!"), "dxEdit_Password"},
        {"dxEdit_Password1", "A ", QStringLiteral("请输入操作员名称!"), "dxEdit_FullName"},
        {"dxEdit_FullName", "用户", QString(), nullptr},
    };
    const std::vector<Step> page4 = {
        {"dxEdit_Storage", " ", QStringLiteral("请输入仓库名称!"), "dxEdit_Storage"},
        {"dxEdit_Storage", "整车库", QString(), nullptr},
    };
    const std::vector<Step> page5 = {
        {"dxEdit_Area", "", QStringLiteral("请输入商品主要销售地区名称!"), "dxEdit_Area"},
        {"dxEdit_Area", "华东", QString(), nullptr},
    };
    // page follows the vectors, which are pages 2 to 5 in order.
    int page = 2;
    for (const auto *steps : {&page2, &page3, &page4, &page5}) {
        for (const Step &step : *steps) {
            setText(&wizard, step.control, step.text);
            // Counted before each press, so a step sees only its own message.
            const size_t before = ui.messages.size();
            pressNext(&wizard);
            // A step without a message must move one page on silently; one with a message must add
            // exactly one warning captioned 系统提示, keep the page and put the focus on the named
            // control.
            if (step.message.isEmpty()) {
                EXPECT_EQ(ui.messages.size(), before) << step.control;
                EXPECT_EQ(pageOf(&wizard), page + 1);
            } else {
                ASSERT_EQ(ui.messages.size(), before + 1) << step.control;
                EXPECT_EQ(ui.messages.back().text, step.message);
                EXPECT_EQ(ui.messages.back().flags, UiServices::Warning);
                EXPECT_EQ(ui.messages.back().caption, QStringLiteral("系统提示"));
                EXPECT_EQ(pageOf(&wizard), page);
                EXPECT_TRUE(focusOn(&wizard, step.focus)) << step.control;
            }
        }
        ++page;
    }
    EXPECT_EQ(pageOf(&wizard), 6);
    EXPECT_TRUE(focusOn(&wizard, "SpinEdit_day1"));
    pressNext(&wizard);  // page 6 has no checks
    EXPECT_EQ(pageOf(&wizard), 7);
    // On the last page the button reads 完成; this test stops before pressing it.
    EXPECT_EQ(down->text(), QStringLiteral("完成"));
}

TEST_F(AccountInitWindow, BackMovesWithoutChecksAndSetsTheFocus)
{
    auto *up = find<QPushButton>(&wizard, "Button_up");
    auto *down = find<QPushButton>(&wizard, "Button_down");
    fillToLastPage(&wizard, Typed{});
    ASSERT_EQ(pageOf(&wizard), 7);
    ASSERT_TRUE(ui.messages.empty());

    // Going back lands on each page's first field in the list; page 2 lands on dxEdit_Name,
    // whereas going forward lands on dxEdit_ID.
    const std::pair<int, const char *> arrivals[] = {
        {6, "SpinEdit_day1"}, {5, "dxEdit_Area"}, {4, "dxEdit_Storage"}, {3, "dxEdit_UserName"}, {2, "dxEdit_Name"}};
    // A required field emptied on page 5 is passed backwards without a message, as the final check
    // confirms.
    find<QLineEdit>(&wizard, "dxEdit_Area")->clear();  // going back does not check
    for (const auto &[page, focus] : arrivals) {
        up->click();
        EXPECT_EQ(pageOf(&wizard), page);
        EXPECT_TRUE(focusOn(&wizard, focus)) << page;
        EXPECT_EQ(down->text(), QStringLiteral("下一步"));
        EXPECT_TRUE(up->isEnabled());
    }
    // On the welcome page back is disabled, and next keeps 下一步 without the arrow it shows when the
    // wizard opens.
    up->click();
    EXPECT_EQ(pageOf(&wizard), 1);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_EQ(down->text(), QStringLiteral("下一步"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AccountInitWindow, EnterMovesTheFocus)
{
    // Enter on the focused next button presses it.
    pressEnter(&wizard);  // on "下一步>"
    ASSERT_EQ(pageOf(&wizard), 2);
    // Each chain starts by focusing its first control; every Enter must then move the focus to the
    // next one without changing the page.
    const std::vector<std::vector<const char *>> chains = {
        {"dxEdit_Name", "dxEdit_Short", "dxEdit_Addr", "dxEdit_LxTele", "dxEdit_LxFax", "dxEdit_Post",
         "dxEdit_BankName", "dxEdit_BankNo"},
        {"dxEdit_ID", "dxEdit_Name"},  // the number moves on in tab order
    };
    for (const auto &chain : chains) {
        find<QWidget>(&wizard, chain.front())->setFocus();
        for (size_t i = 1; i < chain.size(); ++i) {
            pressEnter(&wizard);
            EXPECT_TRUE(focusOn(&wizard, chain[i])) << chain[i];
        }
    }
    EXPECT_EQ(pageOf(&wizard), 2);

    setText(&wizard, "dxEdit_Name", "澜拓");
    setText(&wizard, "dxEdit_Short", "澜");
    setText(&wizard, "dxEdit_Addr", "长江路");
    pressNext(&wizard);
    ASSERT_EQ(pageOf(&wizard), 3);
    // After page 3 is reached the focus is on the user name; three Enters move through both
    // passwords to the full name.
    for (const char *name : {"dxEdit_Password", "dxEdit_Password1", "dxEdit_FullName"}) {
        pressEnter(&wizard);
        EXPECT_TRUE(focusOn(&wizard, name)) << name;
    }
    setText(&wizard, "dxEdit_UserName", "U1");
    setText(&wizard, "dxEdit_FullName", "用户");
    pressNext(&wizard);
    ASSERT_EQ(pageOf(&wizard), 4);
    ASSERT_TRUE(focusOn(&wizard, "dxEdit_Storage"));
    pressEnter(&wizard);  // a field without a next one keeps the focus; no button is pressed
    EXPECT_TRUE(focusOn(&wizard, "dxEdit_Storage"));
    EXPECT_EQ(pageOf(&wizard), 4);
    EXPECT_TRUE(wizard.isVisible());
    pressNext(&wizard);
    setText(&wizard, "dxEdit_Area", "华东");
    pressNext(&wizard);
    ASSERT_EQ(pageOf(&wizard), 6);
    ASSERT_TRUE(focusOn(&wizard, "SpinEdit_day1"));
    // Enter on the first day moves to the last day.
    pressEnter(&wizard);
    EXPECT_TRUE(focusOn(&wizard, "SpinEdit_day2"));
    // Enter in the last day and on the radio buttons goes nowhere: the wizard keeps the
    // page and its input.
    for (const char *name : {"SpinEdit_day2", "RadioButton_no", "RadioButton_yes"}) {
        find<QWidget>(&wizard, name)->setFocus();
        pressEnter(&wizard);
        EXPECT_TRUE(wizard.isVisible()) << name;
        // result() stays 0: the key neither accepted nor closed the dialog.
        EXPECT_EQ(wizard.result(), 0) << name;
        EXPECT_EQ(pageOf(&wizard), 6) << name;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// ---------------------------------------------------------------------------------------
// The init command on a real account, on both engines

enum class Engine { Sqlite, Postgres };

// Names the instances Sqlite and Postgres instead of by index.
std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// Rows of a query, every value as trimmed text (char columns come back padded).
std::vector<QStringList> rows(db::Connection &c, const QString &sql)
{
    std::vector<QStringList> result;
    auto cursor = c.query(sql);
    while (cursor->next()) {
        QStringList row;
        // A NULL value also turns into empty text, so these rows cannot tell NULL from empty.
        for (int i = 0; i < int(cursor->fields().size()); ++i)
            row << cursor->value(i).toString().trimmed();
        result.push_back(row);
    }
    return result;
}

class AccountInitCommandTest : public ::testing::TestWithParam<Engine> {
protected:
    ScriptedUi ui;
    TempDir dir;
    // The account under test; SetUp fills it for the engine, and some tests change it before
    // run().
    AccountRecord record;
    // The same password builds the Access connection string here and is passed to runAccountInit.
    const QString accessPassword = QStringLiteral("init-test-key");
    // Tests check that it is closed when runAccountInit returns.
    db::Connection manager;  // the account manager's connection
    // Stays false when SetUp ends early, with no PostgreSQL server or a failed assertion, and each
    // test then returns at once.
    bool ready = false;
    // Counts how often the command shows the wizard, telling whether it got that far.
    int wizardsShown = 0;
    ShowAccountInitWizard wizardIn2004 = [this](db::Connection &connection) {
        ++wizardsShown;
        // The real wizard with the year fixed to 2004, which the written s_beginfph reflects.
        return Tw_AccountInitWizard::run(connection, [] { return 2004; });
    };

    void SetUp() override
    {
        record.name = QStringLiteral("新帐套");
        // Ready and not initialised, the state the command accepts;
        // RefusesAnAccountNotKnownToBeUninitialised changes init.
        record.status = account::StatusReady;
        record.init = account::NotInitialised;
        if (GetParam() == Engine::Sqlite) {
            record.type = account::AccessType;
            const QString path = dir.file("account.mdb");
            QFile file(path);  // an empty file is an empty database
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            record.path = " " + path + " ";  // the command trims it
        } else {
            // Without a server requirePg gives null and ready stays false.
            const PgServer *pg = requirePg();
            if (!pg)
                return;
            record.type = account::SqlServerType;
            // For this type the path and the server hold the same data source.
            record.path = record.server = pg->dataSource();
            record.database = createPgDatabase("init");
            record.username = pg->user;
            record.password = pg->password;
        }
        // Builds the business schema with its template rows, then adds one user and one storage to
        // show what the wizard replaces and what it keeps.
        db::Connection c(connectionString());
        c.open();
        schema::createTables(c, schema::Schema::business());
        schema::insertRows(c, schema::Schema::business(), schema::templateData());
        // Rows that were there before: the wizard replaces the storages, keeps the users.
        c.execute("insert into sysuser (user_name, user_fullname, user_password) values ('OLD', '旧用户', 'old')");
        c.execute("insert into dm_storage (code, name) values ('09', '旧库')");
        c.close();
        ready = true;
    }

    // Drops modal handlers a failed test left behind, so they cannot serve the next test's
    // dialogs.
    void TearDown() override { clearModals(); }

    QString connectionString() const
    {
        // The path is trimmed, as the command trims it.
        if (record.type == account::AccessType)
            return connstr::accessClosed(record.path.trimmed(), accessPassword);
        return connstr::sqlServer(record.username, record.password, record.database, record.server);
    }

    bool run() { return runAccountInit(record, manager, accessPassword, wizardIn2004); }

    void expectNothingWritten()
    {
        // The state SetUp left: no own unit, only the old storage and user, no sales area.
        db::Connection c(connectionString());
        c.open();
        EXPECT_TRUE(rows(c, "select * from info_selfunit").empty());
        EXPECT_EQ(rows(c, "select code, name from dm_storage"), (std::vector<QStringList>{{"09", "旧库"}}));
        EXPECT_TRUE(rows(c, "select * from dm_xsdq").empty());
        EXPECT_EQ(rows(c, "select user_name from sysuser"), (std::vector<QStringList>{{"OLD"}}));
    }
};

TEST_P(AccountInitCommandTest, WritesEveryPageInOneGo)
{
    if (!ready)
        return;
    const Typed typed;
    // Runs when the wizard appears: fills every page and presses 完成 on page 7.
    whenWizard([&](QWidget *w) {
        fillToLastPage(w, typed);
        ASSERT_EQ(pageOf(w), 7);
        pressNext(w);  // 完成
    });
    EXPECT_TRUE(run());
    // The handler was used, so the wizard did appear.
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(wizardsShown, 1);
    EXPECT_TRUE(ui.messages.empty()) << ui.lastMessage().toStdString();
    EXPECT_FALSE(manager.isOpen());

    db::Connection c(connectionString());
    c.open();
    // The name arrives trimmed; s_paiid, s_taxno and s_note, which the wizard has no fields for,
    // are empty.
    EXPECT_EQ(rows(c, "select s_id, s_name, s_short, s_addr, s_lxtele, s_lxfax, s_post, s_paiid, s_bankname, "
                      "s_bankno, s_taxno, s_note from info_selfunit"),
              (std::vector<QStringList>{{"12345678", "澜拓摩托车销售有限公司", "澜拓摩托", "长江路88号", "025-1234567",
                                         "025-7654321", "210000", "", "工商银行", "6222000011112222", "", ""}}));
    // rows() shows NULL as empty text, so this query reads raw values to check the type of
    // s_beginfph and that the empty columns are not NULL.
    auto cursor = c.query("select s_beginfph, s_paiid, s_taxno, s_note from info_selfunit");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).value<db::Currency>(), db::Currency::fromScaled(200400000000LL * 10000));
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(cursor->value(i).isNull()) << i;  // empty text, not NULL
    // Ends this cursor before the next queries on the connection.
    cursor.reset();

    // The old storage 09 is gone; the typed storage is written with code 01, and the sales area
    // likewise with 01 and an empty parent.
    EXPECT_EQ(rows(c, "select code, name from dm_storage"), (std::vector<QStringList>{{"01", "一号库"}}));
    EXPECT_EQ(rows(c, "select code, name, parent_code from dm_xsdq"),
              (std::vector<QStringList>{{"01", "华东", ""}}));
    // The business application reads the account users' passwords as typed.
    EXPECT_EQ(rows(c, "select user_name, user_fullname, user_password from sysuser order by user_name"),
              (std::vector<QStringList>{{"ADMIN", "管理员", "PASS1"}, {"OLD", "旧用户", "old"}}));

    // Expected rows come from financePeriods(26, 25, false), with the business (yw) and financial
    // (cw) columns given the same begin and end.
    std::vector<QStringList> expected;
    for (const FinancePeriod &p : financePeriods(26, 25, false)) {
        QStringList row;
        for (int v : {p.month, p.beginMonth, p.beginDay, p.endMonth, p.endDay, p.beginMonth, p.beginDay, p.endMonth,
                      p.endDay})
            row << QString::number(v);
        expected.push_back(row);
    }
    EXPECT_EQ(rows(c, "select finance_month, yw_begin_month, yw_begin_day, yw_end_month, yw_end_day, "
                      "cw_begin_month, cw_begin_day, cw_end_month, cw_end_day from info_finance_section "
                      "order by finance_month"),
              expected);
    // Pins month 1 as literal values, 1/26 to 1/25, so the check does not rest on financePeriods
    // alone.
    EXPECT_EQ(expected.front(), (QStringList{"1", "1", "26", "1", "25", "1", "26", "1", "25"}));
}

TEST_P(AccountInitCommandTest, AFailedWriteKeepsNothingAndStaysOnTheLastPage)
{
    if (!ready)
        return;
    {
        db::Connection c(connectionString());
        c.open();
        // Dropping the table makes the last write fail; the block closes this connection before
        // the command opens its own.
        c.execute("drop table info_finance_section");
    }
    bool stayed = false;
    whenWizard([&](QWidget *w) {
        fillToLastPage(w, Typed{});
        pressNext(w);  // 完成: fails at the financial months, after everything else was sent
        ASSERT_EQ(ui.messages.size(), 1u);
        // A fixed prefix with a carriage return, followed by the driver's text.
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("新帐套初始化失败!\r")));
        EXPECT_GT(ui.messages[0].text.size(), QStringLiteral("新帐套初始化失败!\r").size());  // the driver's text
        EXPECT_EQ(ui.messages[0].flags, UiServices::Warning);
        // Read inside the handler, while the wizard still exists, and kept for the check after
        // run().
        stayed = w->isVisible() && pageOf(w) == 7
                 && find<QPushButton>(w, "Button_down")->text() == QStringLiteral("完成");
        // Cancel, so that the wizard closes and run() returns.
        find<QPushButton>(w, "Button3")->click();
    });
    EXPECT_FALSE(run());
    EXPECT_TRUE(allModalsServed());
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(manager.isOpen());
    // Everything sent before the failure is gone as well: the writes take effect together or not
    // at all.
    expectNothingWritten();
}

TEST_P(AccountInitCommandTest, CancelWritesNothing)
{
    if (!ready)
        return;
    // Cancel on the welcome page, on page 4 after three steps back from page 7, and on page 7;
    // each run shows a new wizard, three in all.
    for (int page : {1, 4, 7}) {
        whenWizard([&](QWidget *w) {
            if (page == 7)
                fillToLastPage(w, Typed{});
            else if (page == 4) {
                fillToLastPage(w, Typed{});
                for (int i = 0; i < 3; ++i)
                    find<QPushButton>(w, "Button_up")->click();
            }
            EXPECT_EQ(pageOf(w), page);
            find<QPushButton>(w, "Button3")->click();
        });
        EXPECT_FALSE(run()) << page;
        EXPECT_TRUE(allModalsServed());
    }
    EXPECT_EQ(wizardsShown, 3);
    EXPECT_TRUE(ui.messages.empty());
    expectNothingWritten();
}

TEST_P(AccountInitCommandTest, RefusesAnAccountNotKnownToBeUninitialised)
{
    if (!ready)
        return;
    // An empty state and an initialised account are both refused before the wizard and without
    // opening the manager connection.
    for (const QString &init : {QString(), account::Initialised}) {
        record.init = init;
        ui.messages.clear();
        EXPECT_FALSE(run());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, QStringLiteral("请先测试帐套再进行初始化操作!"));
        EXPECT_EQ(ui.messages[0].flags, UiServices::Warning);
        EXPECT_EQ(ui.messages[0].caption, QStringLiteral("系统提示"));
    }
    EXPECT_EQ(wizardsShown, 0);
    EXPECT_FALSE(manager.isOpen());
    expectNothingWritten();
}

TEST_P(AccountInitCommandTest, AnAccountThatDoesNotOpenIsReported)
{
    if (!ready)
        return;
    // A missing Access file, or a database name that does not exist on the server.
    if (record.type == account::AccessType)
        record.path = dir.file("missing.mdb");
    else
        record.database = record.database + "_missing";
    EXPECT_FALSE(run());
    ASSERT_EQ(ui.messages.size(), 1u);
    // A fixed prefix and a carriage return, then some further text.
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("数据库联接失败!\r")));
    EXPECT_GT(ui.messages[0].text.size(), QStringLiteral("数据库联接失败!\r").size());
    EXPECT_EQ(wizardsShown, 0);
    EXPECT_FALSE(manager.isOpen());
}

// One instance per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(AccountInit, AccountInitCommandTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace

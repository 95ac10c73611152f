// The data dictionary maintenance driven as a user, on a real console database.

#include "core/Program.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "dbtools/ui/Tw_DataDictionaryManage.h"
#include "dbtools/ui/Tw_FieldPropertiyEdit.h"
#include "dbtools/ui/Tw_import_wizard.h"
#include "grid/ui/DataGrid.h"
#include "installation/Installation.h"
#include "platform/ConnectionString.h"
#include "support/Bytes.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace dbtools;

namespace {

// Each test gets a fresh program folder in a temporary directory. A console database file is
// created there with the program's access password and opened as the console connection. The
// console schema's tables are then created, so datadictionary starts empty. Nothing is shared
// between tests except the Program singleton, which SetUp and TearDown both reset.
class DataDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first drops whatever an earlier test left in the singleton; the folder set
        // next is what consoleDatabasePath builds on.
        Program::instance().reset();
        Program::instance().setProgramFolder(dir.path());
        const QString path = Program::instance().consoleDatabasePath();
        db::sqlite::createFile(path, Program::instance().accessPassword());
        // The file must exist, created with the same password, before it is opened through the
        // Access-style connection string.
        Program::instance().consoleConnection().open(
            connstr::accessClosed(path, Program::instance().accessPassword()));
        // Without these tables, describe and entries would have no datadictionary to write to or
        // count.
        schema::createTables(console(), schema::Schema::console());
    }
    void TearDown() override
    {
        // The window is destroyed first, while the console connection it read from is still in
        // place. The modal handlers are cleared next, and the program folder is emptied last for
        // the next test.
        window.reset();
        clearModals();
        Program::instance().reset();
        Program::instance().setProgramFolder({});
    }

    db::Connection &console() { return Program::instance().consoleConnection(); }

    // Writes a dictionary row straight into the table, past the window, always with allow_null 1.
    // A window that is already open does not see such rows until it is opened again.
    void describe(const QString &table, int no, const QString &field, const QString &type = "VARCHAR")
    {
        db::Params p;
        p.set("t", table);
        p.set("n", no);
        p.set("f", field);
        p.set("y", type);
        console().execute("insert into datadictionary (table_name, field_no, field_name, field_type, allow_null) "
                          "values (:t, :n, :f, :y, 1)", p);
    }
    // The condition is pasted into the SQL as it stands, so literals must carry their own quotes.
    // The default 1=1 counts every row, e.g. 3 after three describe calls.
    int entries(const QString &where = "1=1")
    {
        auto c = console().query("select count(*) from datadictionary where " + where);
        c->next();
        return c->value(0).toInt();
    }

    // Replacing the unique_ptr destroys any earlier window, so a second open reloads both lists
    // from the database. Activating the window lets key clicks and focus checks reach it.
    Tw_DataDictionaryManage &open()
    {
        window = std::make_unique<Tw_DataDictionaryManage>();
        window->show();
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    // The click is synchronous, so any dialog or question it raises has already been served when
    // press returns.
    void press(const char *button) { find<QToolButton>(window.get(), QLatin1String(button))->click(); }
    DataDictionary &dict() { return window->dictionary(); }
    // Both helpers read the current record of the tables and fields lists, which is what the
    // window highlights.
    QString currentTable() { return dict().tables().text("table_name"); }
    QString currentField() { return dict().fields().text("field_name"); }

    // The entry dialog as it appears: what it proposes, then what the user types.
    struct Seen {
        // Left at -1 when the dialog never appears, so a test can tell that no proposal was seen.
        QString table;
        int no = -1;
    };
    // Registers a handler for the next modal dialog, so it must be called before the press that
    // opens the dialog. The handler records what the dialog proposes before fill overwrites it,
    // then clicks OK or cancel. The lambda captures by copy, so seen must outlive the press, but
    // fill can be a temporary.
    void editEntry(Seen *seen, const std::function<void(Tw_FieldPropertiyEdit *)> &fill, bool ok = true)
    {
        whenModal([=](QWidget *w) {
            auto *edit = qobject_cast<Tw_FieldPropertiyEdit *>(w);
            // A failed ASSERT only returns from the handler; the dialog is then left to the modal
            // support code.
            ASSERT_NE(edit, nullptr);
            if (seen) {
                seen->table = edit->dxEdit_TableName->text();
                seen->no = edit->dxSpinEdit_FieldNo->value();
            }
            fill(edit);
            (ok ? edit->BitBtn_ok : edit->BitBtn_cancel)->click();
            // When validation refuses OK, the dialog is still open. Rejecting it ends its modal
            // run, so press can return.
            if (edit->isVisible())
                edit->reject();  // a refused OK leaves it open
        });
    }

    // Members are destroyed in reverse order, so the window goes before the scripted UI and the
    // temporary directory.
    TempDir dir;
    ScriptedUi ui;
    std::unique_ptr<Tw_DataDictionaryManage> window;
};

// Rows are inserted out of order on purpose. The table list groups and sorts, so 2 tables come
// back with t_a current. The command text is compared exactly, including the newlines.
TEST_F(DataDictionaryTest, WindowLists)
{
    describe("t_b", 2, "b2");
    describe("t_b", 1, "b1");
    describe("t_a", 1, "a1");
    Tw_DataDictionaryManage &w = open();
    EXPECT_EQ(w.windowTitle(), "系统数据字典维护");
    EXPECT_EQ(dict().tables().commandText(),
              "select table_name from datadictionary\ngroup by table_name\norder by table_name\n");
    EXPECT_EQ(dict().tables().recordCount(), 2);
    EXPECT_EQ(currentTable(), "t_a");
    // Moving to record 1 selects t_b; the field list follows it and shows b1 first, although b1
    // was inserted after b2.
    dict().tables().setRecNo(1);
    ASSERT_EQ(dict().fields().recordCount(), 2);
    EXPECT_EQ(dict().fields().value(0, dict().fields().fieldIndex("field_name")).toString(), "b1");
    EXPECT_EQ(find<QToolButton>(&w, "dxBarLargeButton_Import")->text(), "导入");
    EXPECT_EQ(find<QToolButton>(&w, "dxBarLargeButton_New")->toolTip(), "新建帐套");
}

// Incremental search on the table list moves the highlight with the row it finds, and the
// columns follow that table.
TEST_F(DataDictionaryTest, IncrementalSearchMovesTheHighlightWithTheRow)
{
    // Four tables with one column each, named after the table plus 1, e.g. u_d1, so the field
    // check below can tell which table the field list follows.
    for (const char *table : {"t_a", "t_b", "u_c", "u_d"})
        describe(table, 1, QString(table) + "1");
    Tw_DataDictionaryManage &w = open();
    DataGrid *tables = find<DataGrid>(&w, "dxDBGrid_Table");
    tables->setIncrementalSearch(true);
    QTableView *view = tables->view();
    view->setFocus();
    // With this interval the three key clicks count as one search text rather than three new
    // searches. 400 is Qt's default value, restored so later tests are not affected.
    QApplication::setKeyboardInputInterval(1 << 30);  // the keys form one search text
    QTest::keyClicks(view, "u_d");
    QApplication::setKeyboardInputInterval(400);
    EXPECT_EQ(currentTable(), "u_d");
    EXPECT_EQ(view->currentIndex().data().toString(), "u_d");
    // The search must move the selection as well as the current index, with exactly one row
    // selected.
    EXPECT_TRUE(view->selectionModel()->isRowSelected(view->currentIndex().row(), QModelIndex()));
    EXPECT_EQ(tables->selectedRows().size(), 1);
    EXPECT_EQ(currentField(), "u_d1");
}

TEST_F(DataDictionaryTest, AddProposesTableAndNumber)
{
    // An empty dictionary: no table, number 1.
    open();
    Seen seen;
    editEntry(&seen, [](Tw_FieldPropertiyEdit *e) {
        e->dxEdit_TableName->setText(" t_a ");
        e->dxEdit_FieldName->setText("a1");
        e->dxPickEdit_FieldType->setEditText("NCHAR");  // typed by hand: accepted
        e->dxCheckEdit_AllowNull->setChecked(true);
        e->dxSpinEdit_FieldLength->setValue(12);
    });
    press("dxBarLargeButton_New");
    // The handler was used, so the dialog did open during the press.
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(seen.table, "");
    EXPECT_EQ(seen.no, 1);
    auto row = console().query("select field_type, allow_null, field_length from datadictionary "
                               "where table_name = 't_a' and field_name = 'a1'");
    ASSERT_TRUE(row->next());
    EXPECT_EQ(row->value(0).toString(), "NCHAR");
    EXPECT_EQ(row->value(1).toInt(), 1);
    EXPECT_EQ(row->value(2).toInt(), 12);
    // After saving, the window moves to the new entry.
    EXPECT_EQ(currentTable(), "t_a");
    EXPECT_EQ(currentField(), "a1");

    // Three described columns: the fourth is proposed.
    describe("t_a", 2, "a2");
    describe("t_a", 3, "a3");
    window.reset();
    open();
    editEntry(&seen, [](Tw_FieldPropertiyEdit *) {}, false);
    press("dxBarLargeButton_New");
    EXPECT_EQ(seen.table, "t_a");
    EXPECT_EQ(seen.no, 4);
    EXPECT_EQ(entries(), 3);
}

TEST_F(DataDictionaryTest, EntryDialogRefusesEmptyNamesAndType)
{
    open();
    std::vector<QString> focused;
    whenModal([&](QWidget *w) {
        auto *e = qobject_cast<Tw_FieldPropertiyEdit *>(w);
        e->BitBtn_ok->click();
        focused.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        e->dxEdit_TableName->setText("t");
        e->BitBtn_ok->click();
        e->dxEdit_FieldName->setText("f");
        e->BitBtn_ok->click();
        EXPECT_TRUE(e->isVisible());
        e->reject();
    });
    press("dxBarLargeButton_New");
    EXPECT_EQ(ui.messageTexts(), QStringList({"请输入表名!", "请输入字段名!", "请输入字段数据类型!"}));
    EXPECT_EQ(entries(), 0);
}

// The dictionary already holds t_b.b2, so an entry naming it is refused even though its type
// differs. The window moves to the existing entry instead, and the count stays at 3.
TEST_F(DataDictionaryTest, AddingAnExistingEntryShowsIt)
{
    describe("t_a", 1, "a1");
    describe("t_b", 1, "b1");
    describe("t_b", 2, "b2");
    open();
    editEntry(nullptr, [](Tw_FieldPropertiyEdit *e) {
        e->dxEdit_TableName->setText("t_b");
        e->dxEdit_FieldName->setText("b2");
        e->dxPickEdit_FieldType->setEditText("INTEGER");
    });
    press("dxBarLargeButton_New");
    EXPECT_EQ(ui.lastMessage(), "对不起，该字段属性已存在!");
    EXPECT_EQ(currentTable(), "t_b");
    EXPECT_EQ(currentField(), "b2");
    EXPECT_EQ(entries(), 3);
}

TEST_F(DataDictionaryTest, ChangeMovesAnEntryAndRefusesToOverwriteAnother)
{
    describe("t_a", 1, "a1");
    describe("t_b", 1, "b1");
    describe("t_b", 2, "b2");
    open();
    // Change a1 of t_a into t_c.c1: t_a vanishes from the refreshed table list.
    Seen seen;
    editEntry(&seen, [](Tw_FieldPropertiyEdit *e) {
        EXPECT_EQ(e->dxEdit_FieldName->text(), "a1");
        EXPECT_EQ(e->dxPickEdit_FieldType->currentText(), "VARCHAR");
        EXPECT_TRUE(e->dxCheckEdit_AllowNull->isChecked());
        e->dxEdit_TableName->setText("t_c");
        e->dxEdit_FieldName->setText("c1");
    });
    // The confirmation question is asked during the press, so its answer has to be queued
    // beforehand.
    ui.answerMessages({UiServices::Ok});
    press("dxBarLargeButton_Modify");
    EXPECT_EQ(ui.lastMessage(), "确信修改吗？");
    EXPECT_EQ(seen.table, "t_a");
    EXPECT_EQ(entries("table_name = 't_c' and field_name = 'c1'"), 1);
    EXPECT_EQ(dict().tables().recordCount(), 2);
    EXPECT_EQ(currentTable(), "t_c");
    EXPECT_EQ(currentField(), "c1");

    // Renaming t_c.c1 to the existing t_b.b1 is refused; both entries stay.
    editEntry(nullptr, [](Tw_FieldPropertiyEdit *e) {
        e->dxEdit_TableName->setText("t_b");
        e->dxEdit_FieldName->setText("b1");
        e->dxEdit_ChineseName->setText("改名");
    });
    ui.answerMessages({UiServices::Ok});
    press("dxBarLargeButton_Modify");
    EXPECT_EQ(ui.lastMessage(), "对不起，该字段属性已存在!");
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(entries("chinese_name = '改名'"), 0);
    EXPECT_EQ(currentTable(), "t_b");
    EXPECT_EQ(currentField(), "b1");

    // Cancelled at the question: nothing changes.
    editEntry(nullptr, [](Tw_FieldPropertiyEdit *e) { e->dxEdit_ChineseName->setText("不改"); });
    // Answering Cancel leaves the entry untouched even though the dialog was accepted.
    ui.answerMessages({UiServices::Cancel});
    press("dxBarLargeButton_Modify");
    EXPECT_EQ(entries("chinese_name = '不改'"), 0);
}

TEST_F(DataDictionaryTest, DeletingTheLastColumnKeepsTheTableListed)
{
    describe("t_a", 1, "a1");
    describe("t_b", 1, "b1");
    open();
    ASSERT_EQ(currentTable(), "t_a");
    ui.answerMessages({UiServices::Cancel});
    press("dxBarLargeButton_Filter");
    EXPECT_EQ(ui.lastMessage(), "确信删除该字段吗？");
    EXPECT_EQ(entries(), 2);
    ui.answerMessages({UiServices::Ok});
    press("dxBarLargeButton_Filter");
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(dict().fields().recordCount(), 0);
    EXPECT_EQ(dict().tables().recordCount(), 2);  // until the window opens again
    // With no current field, no question is asked, so the count stays at the two earlier
    // questions.
    press("dxBarLargeButton_Filter");             // an empty field list: nothing happens
    EXPECT_EQ(ui.messages.size(), 2u);
}

// Ten rows through the wizard, three of them described already.
TEST_F(DataDictionaryTest, ImportAddsOnlyNewEntries)
{
    // The three existing rows carry the type OLD, so a check on that type shows the import left
    // them as they were.
    describe("goods", 1, "f1", "OLD");
    describe("goods", 2, "f2", "OLD");
    describe("goods", 3, "f3", "OLD");
    // The source is a separate file with no password, holding one table with ten rows. Table and
    // field names are padded with spaces, and the count check later shows these rows match once
    // trimmed.
    const QString source = dir.file("dict.mdb");
    db::sqlite::createFile(source, "");
    {
        db::Connection c(connstr::accessClosed(source, ""));
        c.open();
        c.execute("create table dict (表名 varchar(30), 序号 varchar(5), field_name varchar(30), 字段类型 varchar(20), "
                  "allow_null int, 备注 varchar(50))");
        for (int i = 1; i <= 10; ++i)
            c.execute(QStringLiteral("insert into dict values (' goods ', '%1', 'f%1 ', 'VARCHAR', 1, 'r%1')").arg(i));
    }
    open();
    // Access format, the file, the first table listed, then four Next clicks reach step 6. The
    // last Next finishes the import.
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_import_wizard *>(w);
        ASSERT_NE(wizard, nullptr);
        // The window gives the wizard these dictionary columns as its keys.
        EXPECT_EQ(wizard->wizard().keyFields(), QStringList({"table_name", "field_name", "field_type", "allow_null"}));
        wizard->RadioButton_Access->setChecked(true);
        wizard->Button_next->click();
        wizard->dxEdit_FileName->setText(source);
        wizard->Button_next->click();
        emit wizard->ListBox_AccessSheet->itemClicked(wizard->ListBox_AccessSheet->item(0));
        for (int i = 0; i < 4; ++i)
            wizard->Button_next->click();
        ASSERT_EQ(wizard->step(), 6);
        wizard->Button_next->click();  // 完成
    });
    press("dxBarLargeButton_Import");
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(entries(), 10);
    // Ten rows in all: the three that existed stay as OLD, and f4 to f10 are added. f10 takes its
    // number and remark from the source row.
    EXPECT_EQ(entries("field_type = 'OLD'"), 3);
    EXPECT_EQ(entries("field_name = 'f10' and table_name = 'goods' and field_no = 10 and field_remark = 'r10'"), 1);
    // One wait window with a progress maximum of 10, one step per source row, ending at 10. The
    // closing message counts 7 added and 3 not added, of which 3 already existed and 0 failed.
    ASSERT_EQ(ui.waitWindows.size(), 1u);
    EXPECT_EQ(ui.waitWindows[0].texts[0].value(0), "正在导入数据字典，请稍候...");
    EXPECT_EQ(ui.waitWindows[0].maximum[0], 10);
    EXPECT_EQ(ui.waitWindows[0].value[0], 10);
    EXPECT_EQ(ui.lastMessage(), "数据字典导入完毕!\r新增7条，未新增3条（已存在3条，出错0条）。");
    EXPECT_EQ(dict().tables().recordCount(), 1);
}

// Number columns take logical values as 1 and 0; a text that is no number fails its row,
// which the closing message counts and names below the closing line.
TEST_F(DataDictionaryTest, ImportCountsAndNamesTheRowsNotAdded)
{
    describe("goods", 9, "old");
    open();
    // The import table is filled by hand and passed to importRows, which returns the number of
    // rows added. Logical values are stored as 1 and 0, padded number text is trimmed, and a
    // missing length becomes 0.
    db::MemTable &rows = dict().importStructure();
    struct Row {
        QString field;
        QVariant no, length, allowNull;
    } table[] = {
        {"yes", 1, " 20 ", true},
        {"no", 2, QVariant(), false},
        {"city", 3, 10, "北京市"},
        {"old", 4, 10, 1},          // described already
        {"size", "一", 10, 1},
        {"half", 5.6, "2.4", "1"},
    };
    for (const Row &row : table)
        rows.append({"goods", row.no, row.field, "", "VARCHAR", row.length, 0, row.allowNull, "", ""});

    // Of six rows, 3 are added. old is refused because goods.old already exists, and rows 3 and 5
    // fail on text that is not a number.
    EXPECT_EQ(dict().importRows(rows), 3);

    // Failed rows are named by their 1-based position in the import table, in row order, after the
    // count line.
    EXPECT_EQ(ui.lastMessage(), "数据字典导入完毕!\r新增3条，未新增3条（已存在1条，出错2条）。\r"
                                "第3行 goods.city: 允许空值“北京市”不是数字\r"
                                "第5行 goods.size: 序号“一”不是数字");
    EXPECT_EQ(entries(), 4);
    EXPECT_EQ(entries("field_name = 'yes' and allow_null = 1 and field_length = 20 and field_no = 1"), 1);
    EXPECT_EQ(entries("field_name = 'no' and allow_null = 0 and field_length = 0"), 1);
    // half shows how fractions are taken: number 5.6 becomes 6 and length text 2.4 becomes 2.
    EXPECT_EQ(entries("field_name = 'half' and allow_null = 1 and field_length = 2 and field_no = 6"), 1);
}

// A table of the console database itself is imported while the window is asked to close:
// the import ends, then the window closes.
TEST_F(DataDictionaryTest, ClosingWaitsForTheImportFromTheConsoleDatabase)
{
    // The source table sits in the console database itself, which the wizard opens with the access
    // password.
    console().execute("create table dict (table_name varchar(30), field_name varchar(30), field_type varchar(20), "
                      "allow_null int)");
    console().execute("insert into dict values ('goods', 'f1', 'VARCHAR', 1), ('goods', 'f2', 'INT', 0)");
    open();
    // QPointer turns null when the window is deleted, which the end of the test relies on.
    QPointer<Tw_DataDictionaryManage> alive(window.get());
    int closesAsked = 0;
    // Runs whenever the import processes events. It acts only once, while the wait window is open.
    // There it presses Exit and asks the window to close, and the window stays visible because the
    // import is still running.
    ui.onProcessEvents = [&] {
        if (ui.waitWindows.empty() || !ui.waitWindows[0].open || closesAsked > 0)
            return;
        ++closesAsked;
        press("dxBarLargeButton_Exit");
        window->close();
        EXPECT_TRUE(window->isVisible());
    };
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_import_wizard *>(w);
        ASSERT_NE(wizard, nullptr);
        wizard->RadioButton_Access->setChecked(true);
        wizard->Button_next->click();
        wizard->dxEdit_FileName->setText(Program::instance().consoleDatabasePath());
        wizard->dxEdit_Password->setText(Program::instance().accessPassword());
        wizard->Button_next->click();
        // The console database has many tables, so the source table is picked by its exact name.
        const auto found = wizard->ListBox_AccessSheet->findItems("dict", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        emit wizard->ListBox_AccessSheet->itemClicked(found[0]);
        for (int i = 0; i < 4; ++i)
            wizard->Button_next->click();
        ASSERT_EQ(wizard->step(), 6);
        wizard->Button_next->click();  // 完成
    });
    press("dxBarLargeButton_Import");
    EXPECT_TRUE(allModalsServed());
    // Close was asked exactly once, during the import. The import still wrote both rows and
    // reported them before the window hid.
    EXPECT_EQ(closesAsked, 1);
    EXPECT_EQ(entries("table_name = 'goods'"), 2);
    EXPECT_EQ(ui.lastMessage(), "数据字典导入完毕!\r新增2条，未新增0条（已存在0条，出错0条）。");
    EXPECT_FALSE(window->isVisible());
    // Runs pending deferred deletions, so the window's deletion of itself on closing takes effect
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The window is already deleted, so ownership is dropped without a second delete.
    window.release();  // deleted as it closed
}

// The console database of an installation describes every column of the business schema.
TEST(ConsoleDictionary, DescribesTheBusinessSchema)
{
    TempDir dir;
    const QString path = dir.file("console.mdb");
    // The installation's own console database is built with the key and no further option; the key
    // is also needed to open it.
    installation::makeConsoleDatabase(path, "key", std::nullopt);
    db::Connection c(connstr::accessClosed(path, "key"));
    c.open();
    // Every column of every business table should have one dictionary row, and every table should
    // appear once among them.
    int columns = 0;
    for (const schema::Table &t : schema::Schema::business().tables())
        columns += int(t.columns.size());
    auto count = c.query("select count(*), count(distinct table_name) from datadictionary");
    ASSERT_TRUE(count->next());
    EXPECT_EQ(count->value(0).toInt(), columns);
    EXPECT_EQ(count->value(1).toInt(), int(schema::Schema::business().tables().size()));
    auto named = c.query("select count(*) from datadictionary where chinese_name <> ''");
    named->next();
    // Integer division sets the bar: with 250 columns, more than 225 rows must have a chinese_name
    // that is not empty.
    EXPECT_GT(named->value(0).toInt(), columns * 9 / 10);
}

}  // namespace

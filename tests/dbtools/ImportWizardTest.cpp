// The import wizard driven as a user: choose a format and a file, pick a sheet or table,
// check the mapping, preview, import and finish.

#include "platform/TableFixtures.h"
#include "support/Bytes.h"

#include "core/Program.h"
#include "dbtools/ui/Tw_import_wizard.h"
#include "grid/ui/DataGrid.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace dbtools;

namespace {

// The wizard is given an in-memory destination table with one row. Its display labels are empty
// for RecId and qty. The key names differ in spacing and case from the field names, yet the
// mapping still flags code and qty as keys. The program folder is the temporary directory, where
// the Paradox import writes Temp.dsn.
class ImportWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program::instance().setProgramFolder(dir.path());
        // The destination: RecId, name (名称), code (编号), qty; one row already there.
        dest.setFields({{"RecId", db::FieldKind::Integer, 0},
                        {"name", db::FieldKind::WideText, 20},
                        {"code", db::FieldKind::WideText, 10},
                        {"qty", db::FieldKind::Integer, 0}});
        dest.append({1, "old", "C0", 9});
        w.wizard().setDestination(&dest, {"", "名称", "编号", ""});
        w.wizard().keyFields() = QStringList{" code ", "QTY"};
        w.show();
        QApplication::setActiveWindow(&w);
    }
    void TearDown() override { Program::instance().setProgramFolder({}); }

    // Pages are told apart by the object name of the stacked widget's current page.
    QString page() const { return w.Notebook_wizard->currentWidget()->objectName(); }
    void next() { w.Button_next->click(); }
    void back() { w.Button_back->click(); }

    // An Access file with table goods (NAME, 名称, CODE, note) and its rows.
    QString accessFile(const std::vector<std::vector<QVariant>> &rows, const QString &password = "pw")
    {
        // Removing an earlier file means each call yields a source holding only the given rows.
        // Each row must have four values.
        const QString path = dir.file("source.mdb");
        if (QFile::exists(path))
            QFile::remove(path);
        db::sqlite::createFile(path, password);
        db::Connection c(connstr::accessClosed(path, password));
        c.open();
        c.execute("create table goods (NAME varchar(20), 名称 varchar(20), CODE varchar(10), note varchar(20))");
        c.execute("create table other (x int)");
        for (const auto &row : rows) {
            db::Params p;
            for (int i = 0; i < 4; ++i)
                p.set(QStringLiteral("p%1").arg(i), row[size_t(i)]);
            c.execute("insert into goods values (:p0, :p1, :p2, :p3)", p);
        }
        return path;
    }

    // Format Access, the file and password, to the table list, and the table clicked.
    void openAccessTable(const QString &path, const QString &password = "pw")
    {
        w.RadioButton_Access->setChecked(true);
        next();
        w.dxEdit_FileName->setText(path);
        w.dxEdit_Password->setText(password);
        next();
        // These ASSERTs return only from the helper, so a caller goes on from whatever page the
        // wizard reached.
        ASSERT_EQ(page(), "AccessSheetList");
        auto items = w.ListBox_AccessSheet->findItems("goods", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        emit w.ListBox_AccessSheet->itemClicked(items.first());
    }

    QString mapped(const QString &dest)
    {
        db::MemTable &map = w.wizard().mapping();
        for (int r = 0; r < map.recordCount(); ++r)
            if (map.value(r, map.fieldIndex("dest_fieldname")).toString() == dest)
                return map.value(r, map.fieldIndex("source_fieldname")).toString();
        return "<none>";
    }
    void setMapping(const QString &dest, const QString &source)
    {
        db::MemTable &map = w.wizard().mapping();
        // setValue works on the current record, so the row is made current first.
        for (int r = 0; r < map.recordCount(); ++r)
            if (map.value(r, map.fieldIndex("dest_fieldname")).toString() == dest)
            { map.setRecNo(r); map.setValue("source_fieldname", source); }
    }

    TempDir dir;
    ScriptedUi ui;
    // dest is declared before w, so the wizard is destroyed before the table it was given.
    db::MemTable dest;
    Tw_import_wizard w;
};

TEST_F(ImportWizardTest, StartsOnTheFormatPage)
{
    EXPECT_EQ(w.windowTitle(), "数据导入向导");
    EXPECT_EQ(page(), "Format");
    EXPECT_EQ(w.Label_step->text(), "第1步");
    EXPECT_TRUE(w.RadioButton_Dbase->isChecked());
    EXPECT_FALSE(w.Button_back->isEnabled());
    // Step 1 shows Next with parentheses around the mnemonic; later steps use brackets.
    EXPECT_EQ(w.Button_next->text(), "下一步(&N)");
    next();
    EXPECT_EQ(page(), "Filename");
    EXPECT_EQ(w.Label_step->text(), "第2步");
    EXPECT_EQ(w.Button_next->text(), "下一步[&N]");
    // dBase is the default format, and the file page asks for a password only for Access.
    EXPECT_FALSE(w.dxEdit_Password->isVisibleTo(&w));  // only for Access
    // The "..." button opens the file dialog with the format's filter.
    ui.answerFile(dir.file("x.dbf"));
    w.Button_browse->click();
    EXPECT_EQ(ui.fileDialogs.back().filter, "DBF Files(*.dbf)|*.DBF");
    EXPECT_EQ(w.dxEdit_FileName->text(), dir.file("x.dbf"));
}

// By name ignoring case, or by display label; the later match in source order wins;
// RecId is left out; key fields are flagged.
TEST_F(ImportWizardTest, MappingByNameAndLabel)
{
    openAccessTable(accessFile({}));
    next();
    EXPECT_EQ(page(), "FieldMap");
    EXPECT_EQ(w.step(), 3);
    db::MemTable &map = w.wizard().mapping();
    // RecId is left out, giving 3 rows. Row 0 is name, which is not a key, and rows 1 and 2 are
    // code and qty.
    ASSERT_EQ(map.recordCount(), 3);
    EXPECT_EQ(mapped("RecId"), "<none>");
    // NAME matches by name and 名称 by display label; the later one in source order wins.
    EXPECT_EQ(mapped("name"), "名称");  // NAME comes first, 名称 later
    EXPECT_EQ(mapped("code"), "CODE");
    EXPECT_EQ(mapped("qty"), "");
    EXPECT_EQ(map.value(0, map.fieldIndex("dest_displaylabel")).toString(), "名称");
    EXPECT_FALSE(map.value(0, map.fieldIndex("key_flag")).isValid());
    EXPECT_EQ(map.value(1, map.fieldIndex("key_flag")).toInt(), 1);
    EXPECT_EQ(map.value(2, map.fieldIndex("key_flag")).toInt(), 1);
    // The source list: an empty row, then the source's fields.
    db::MemTable &sources = w.wizard().sourceFieldList();
    // 5 rows: the empty choice, then the four source fields in order, so 名称 is row 2.
    ASSERT_EQ(sources.recordCount(), 5);
    EXPECT_EQ(sources.value(0, 0).toString(), "");
    EXPECT_EQ(sources.value(2, 0).toString(), "名称");
}

TEST_F(ImportWizardTest, PreviewChecksTheKeysOnlyWhenThereAreRecords)
{
    // No records: the preview is reached although the key qty has no source.
    openAccessTable(accessFile({}));
    next();
    next();
    EXPECT_EQ(page(), "Preview");
    EXPECT_TRUE(ui.messages.empty());

    // With records: refused, the wizard stays on the mapping.
    back();
    // Two Back clicks from the preview lead to the file page. The new file replaces source.mdb, so
    // the table must be picked again.
    back();
    ASSERT_EQ(page(), "Filename");
    w.dxEdit_FileName->setText(accessFile({{"n", "名", "C1", "x"}}));
    next();
    emit w.ListBox_AccessSheet->itemClicked(w.ListBox_AccessSheet->findItems("goods", Qt::MatchExactly).first());
    next();
    next();
    EXPECT_EQ(page(), "FieldMap");
    // With one record, Next is refused with a message and the wizard stays on the mapping.
    EXPECT_EQ(ui.lastMessage(), "请设置关键字段的对应源数据字段!");

    setMapping("qty", "note");
    next();
    EXPECT_EQ(page(), "Preview");
    EXPECT_EQ(w.Label_step->text(), "第4步");
    db::MemTable &preview = w.wizard().preview();
    ASSERT_EQ(preview.recordCount(), 1);
    // The preview leaves out RecId and shows the one source row under the destination's names.
    EXPECT_EQ(preview.fieldIndex("RecId"), -1);
    EXPECT_EQ(preview.value(0, preview.fieldIndex("name")).toString(), "名");
    EXPECT_EQ(preview.value(0, preview.fieldIndex("code")).toString(), "C1");
}

// Rows whose text key is empty or blank block 完成; going back and forward imports anew.
TEST_F(ImportWizardTest, EmptyKeysRefuseTheFinishAndAreCountedAfresh)
{
    // Three keys are empty: an empty text, spaces only, and NULL. Only D4 counts as filled.
    openAccessTable(accessFile({{"a", "甲", "", "1"}, {"b", "乙", "   ", "2"}, {"c", "丙", QVariant(), "3"},
                                {"d", "丁", "D4", "4"}}));
    next();
    setMapping("qty", "note");
    next();
    next();
    EXPECT_EQ(page(), "Import");
    next();
    EXPECT_EQ(page(), "Brow");
    EXPECT_EQ(w.Label_step->text(), "第6步");
    EXPECT_EQ(w.Button_next->text(), "完成");
    EXPECT_FALSE(w.Button_back->isEnabled());
    EXPECT_EQ(w.wizard().emptyKeyCount(), 3);
    db::MemTable &result = w.wizard().result();
    // The result starts from the destination's own row, followed by the four imported rows.
    ASSERT_EQ(result.recordCount(), 5);  // the destination's row, then the four
    EXPECT_EQ(result.value(0, result.fieldIndex("name")).toString(), "old");
    EXPECT_EQ(result.value(4, result.fieldIndex("code")).toString(), "D4");
    EXPECT_EQ(w.Label_Import->text(), "正在预处理数据，请稍候...4");

    // Each click on the finish button checks again and shows the message again. After a refusal,
    // Back is enabled and the button text goes back to Next.
    next();
    EXPECT_EQ(ui.lastMessage(), "对不起，有3条记录关键字段不能为空值!");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Button_back->isEnabled());
    EXPECT_EQ(w.Button_next->text(), "下一步[&N]");
    next();
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.lastMessage(), "对不起，有3条记录关键字段不能为空值!");

    // Map code to a column without blanks: back to the mapping, forward again.
    back();
    back();
    back();
    ASSERT_EQ(page(), "FieldMap");
    setMapping("code", "NAME");
    next();
    next();
    next();
    EXPECT_EQ(w.wizard().emptyKeyCount(), 0);
    EXPECT_EQ(w.wizard().result().recordCount(), 5);
    next();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ImportWizardTest, WrongAccessPasswordStaysOnTheFilePage)
{
    const QString path = accessFile({});
    w.RadioButton_Access->setChecked(true);
    next();
    EXPECT_TRUE(w.dxEdit_Password->isVisibleTo(&w));
    w.dxEdit_FileName->setText(path);
    w.dxEdit_Password->setText("wrong");
    next();
    // The wrong password keeps the wizard on step 2 and shows the engine's own message.
    EXPECT_EQ(page(), "Filename");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.lastMessage().isEmpty());  // the engine's own text
    EXPECT_EQ(w.step(), 2);
}

TEST_F(ImportWizardTest, BackFromASheetListLeadsToTheFormatPage)
{
    const QString csv = dir.file("book.csv");
    writeBytes(csv, QStringLiteral("编号,名称\nA1,摩托车\n").toUtf8());
    // LibreOffice converts the CSV into an xls workbook with one sheet.
    const QString xls = fixtures::convertWithLibreOffice(csv, "xls:MS Excel 97", "xls");
    w.RadioButton_Excel->setChecked(true);
    next();
    w.dxEdit_FileName->setText(xls);
    next();
    EXPECT_EQ(page(), "ExcelSheetList");
    // Next stays off until a sheet is clicked. Back from the sheet list goes to the format page,
    // step 1, not to the file page.
    EXPECT_FALSE(w.Button_next->isEnabled());
    EXPECT_EQ(w.ListBox_ExcelSheet->count(), 1);
    back();
    EXPECT_EQ(page(), "Format");
    EXPECT_EQ(w.Label_step->text(), "第1步");

    // Forward again: the sheet, mapped by display label.
    next();
    next();
    emit w.ListBox_ExcelSheet->itemClicked(w.ListBox_ExcelSheet->item(0));
    EXPECT_TRUE(w.Button_next->isEnabled());
    // The sheet's header names match the destination's display labels, so name and code are mapped
    // by label.
    next();
    EXPECT_EQ(mapped("name"), "名称");
    EXPECT_EQ(mapped("code"), "编号");
}

TEST_F(ImportWizardTest, FileChecksOfDbaseAndParadox)
{
    // The default format is dBase. The file checks come in order: no name, file missing, then a
    // file that is not a table. That last message names the file with native separators, and the
    // wizard stays on the file page.
    next();
    next();
    EXPECT_EQ(ui.lastMessage(), "请选择数据源文件!");
    w.dxEdit_FileName->setText(dir.file("none.dbf"));
    next();
    EXPECT_EQ(ui.lastMessage(), "数据源文件不存在!");
    writeBytes(dir.file("bad.dbf"), "not a table at all, just some text");
    w.dxEdit_FileName->setText(dir.file("bad.dbf"));
    next();
    EXPECT_TRUE(ui.lastMessage().startsWith("DBASE文件格式错误!\r")) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.lastMessage().contains(QDir::toNativeSeparators(dir.file("bad.dbf"))));
    EXPECT_EQ(page(), "Filename");

    // A Paradox table: Temp.dsn is written first, its keys in order.
    back();
    w.RadioButton_Paradox->setChecked(true);
    next();
    EXPECT_EQ(ui.fileDialogs.size(), 0u);
    const QString table = dir.file("data/goods.db");
    QDir().mkpath(dir.file("data"));
    fixtures::writeParadox(table, {{"code", pxfAlpha, 10}, {"qty", pxfLong, 4}}, {{"A1", "3"}}, 936);
    w.dxEdit_FileName->setText(table);
    next();
    EXPECT_EQ(page(), "FieldMap");
    EXPECT_EQ(mapped("code"), "code");
    EXPECT_EQ(mapped("qty"), "qty");
    // Temp.dsn is written in the program folder, with its ODBC keys in this fixed order.
    // DefaultDir is the table's own folder in native form.
    IniFile dsn(dir.file("Temp.dsn"));
    EXPECT_EQ(dsn.keys("ODBC"), QStringList({"DRIVER", "UID", "UserCommitSync", "Threads", "SafeTransactions",
                                             "ParadoxUserName", "ParadoxNetStyle", "ParadoxNetPath", "PageTimeout",
                                             "MaxScanRows", "MaxBufferSize", "FIL", "DriverId", "DefaultDir",
                                             "CollatingSequence"}));
    EXPECT_EQ(dsn.readString("ODBC", "DRIVER"), "Microsoft Paradox Driver (*.db)");
    EXPECT_EQ(dsn.readString("ODBC", "DefaultDir"), QDir::toNativeSeparators(dir.file("data")));
    EXPECT_EQ(dsn.readString("ODBC", "ParadoxNetPath"), "C:\\");
}

// A dBase table without a code page, read by the choice on the file page.
TEST_F(ImportWizardTest, CodePageChoiceForATableThatNamesNone)
{
    fixtures::runPython(R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'code C(10); name C(20); qty N(5,0)', dbf_type='db3', codepage='cp950')
t.open(dbf.READ_WRITE)
t.append(('A1', '機車', 5))
t.close()
)PY", {dir.file("big5.dbf")});
    QByteArray bytes = readBytes(dir.file("big5.dbf"));
    ASSERT_FALSE(bytes.isEmpty());
    bytes[29] = 0;  // no language driver
    writeBytes(dir.file("big5.dbf"), bytes);
    // Cleared so that no key needs a source; otherwise the record would stop the preview over the
    // unmapped key.
    w.wizard().keyFields().clear();
    next();
    w.dxEdit_FileName->setText(dir.file("big5.dbf"));
    // The table names no code page, so the choice made on the file page is what decodes its text
    // in the preview.
    w.ComboBox_codepage->setCurrentText("Big5");
    next();
    setMapping("name", "NAME");
    next();
    EXPECT_EQ(w.wizard().preview().value(0, w.wizard().preview().fieldIndex("name")).toString(), "機車");
}

TEST_F(ImportWizardTest, ClosingAsksUnlessCancelled)
{
    // Closing the window asks a question. Cancel keeps the wizard open, while Ok closes it as
    // rejected.
    ui.answerMessages({UiServices::Cancel});
    w.reject();  // Esc, the window's close button
    EXPECT_EQ(ui.lastMessage(), "确信终止数据导入向导吗?");
    EXPECT_EQ(ui.messages.back().flags, UiServices::Question);
    EXPECT_TRUE(w.isVisible());
    ui.answerMessages({UiServices::Ok});
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);

    // A second wizard shows that its cancel button closes it without asking, since the message
    // count stays at the first wizard's two.
    Tw_import_wizard other;
    other.show();
    other.Button_cancel->click();
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(ui.messages.size(), 2u);  // 取消 closes at once
}

}  // namespace

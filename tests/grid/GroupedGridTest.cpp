// A grid grouped, filtered by column values and locked, as a user works with it: what
// its layout keeps, what its editors and captions do, and what its exports show.

#include "GridWindows.h"
#include "grid/GridLayout.h"
#include "grid/ui/ColumnFilterHeader.h"
#include "grid/ui/ColumnLock.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridOutput.h"
#include "grid/ui/GridPreparation.h"
#include "grid/ui/GroupModel.h"
#include "platform/TableExport.h"
#include "platform/XlsReader.h"
#include "platform/Gbk.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

class GroupedGrid : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedUi scripted;
    std::unique_ptr<TwoGridWindow> window;

    void SetUp() override
    {
        Program::instance().setProgramFolder(dir.path());
        QDir().mkpath(placement());
        open();
    }
    void TearDown() override { window.reset(); }

    void open()
    {
        window = std::make_unique<TwoGridWindow>();
        window->show();
        prepareGrids(window.get());
        QApplication::processEvents();
    }
    DataGrid *grid() const { return window->grid1; }

    // A command of the shared menu, as chosen after a right click on the rows.
    void run(GridMenu::Command command)
    {
        GridMenu *menu = GridMenu::shared();
        menu->popupFor(grid(), grid()->mapToGlobal(QPoint(20, 40)));
        menu->close();
        menu->action(command)->trigger();
    }
    // Opens a column's value list with its caption button and picks an entry.
    static void pickValue(QTableView *view, int column, const QString &entry)
    {
        auto *header = qobject_cast<ColumnFilterHeader *>(view->horizontalHeader());
        ASSERT_NE(header, nullptr);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->buttonRect(column).center());
        QMenu *list = header->valueList();
        ASSERT_NE(list, nullptr);
        QAction *chosen = nullptr;
        for (QAction *a : list->actions())
            if (a->text() == entry)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        chosen->trigger();
        list->close();
    }
    int shownRows() const { return grid()->view()->model()->rowCount(); }
};

TEST_F(GroupedGrid, TheColumnValueFilterIsKeptInTheLayoutAndClearedByRestoringDefaults)
{
    run(GridMenu::ColumnFilter);
    pickValue(grid()->view(), 1, "用户2");
    EXPECT_EQ(shownRows(), 1);

    // closed and opened again: the same rows, the same value ticked in the list
    open();
    EXPECT_EQ(grid()->columnValueFilter(1), "用户2");
    EXPECT_EQ(shownRows(), 1);
    EXPECT_EQ(grid()->view()->model()->index(0, 0).data().toString(), "U00002");

    run(GridMenu::RestoreDefaults);
    EXPECT_TRUE(grid()->columnValueFilter(1).isEmpty());
    EXPECT_EQ(shownRows(), 6);
    open();
    EXPECT_EQ(shownRows(), 6);
}

TEST(GridLayoutEntries, ValueFiltersKeepEveryCharacter)
{
    GridLayout layout;
    layout.columnFilter = true;
    layout.valueFilters = {{"user_name", "a|b=c%d;北京 "}, {"user,code", "(空白)"}, {"x", "€"}};
    std::map<QString, QString> section;
    for (const auto &[key, value] : layout.toEntries()) {
        section[key] = value;
        EXPECT_TRUE(gbk::tryEncode(value)) << key.toStdString();  // layout files are GBK
    }
    const auto read = GridLayout::fromEntries([&](const QString &key) { return section[key]; });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->valueFilters, layout.valueFilters);
}

TEST_F(GroupedGrid, AnOpenEditorStaysWhileTheGroupOfItsRowStays)
{
    grid()->setEditable(true);
    grid()->groupByColumn(3);  // 启用: U00000 and U00003 hold 0, the others 1
    grid()->expandAllGroups();
    QTableView *view = grid()->view();
    GroupModel *groups = grid()->groupModel();
    ASSERT_NE(groups, nullptr);
    db::RecordSet &users = *window->users;
    ASSERT_TRUE(users.locate("user_code", "U00001"));
    const int record = users.recNo();
    const int row = groups->rowOfRecord(record);
    ASSERT_GE(row, 0);
    // the record is the current row: a click on it would edit later, so come from another
    clickCell(view, groups->index(groups->rowOfRecord(record == 0 ? 1 : 0), 1));
    clickCell(view, groups->index(row, 1));
    pressKey(view, Qt::Key_F2);
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "X");
    // Tab keeps what was typed and edits the next cell of the row
    pressKey(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(users.value(record, 1).toString(), "X");
    EXPECT_EQ(view->currentIndex(), groups->index(row, 2));
    QWidget *next = view->indexWidget(view->currentIndex());
    ASSERT_NE(next, nullptr);
    pressKey(next, Qt::Key_Escape);

    // a change of the group column moves the record to its new group
    const auto captions = [&] {
        QStringList out;
        for (int r = 0; r < groups->rowCount(); ++r)
            if (groups->rowKind(r) == GroupModel::RowKind::Group)
                out << groups->caption(r);
        return out;
    };
    EXPECT_EQ(captions(), (QStringList{"启用: 0 (2)", "启用: 1 (4)"}));
    users.setValue(record, 3, 0);
    EXPECT_EQ(captions(), (QStringList{"启用: 0 (3)", "启用: 1 (3)"}));
}

TEST_F(GroupedGrid, TheCaptionsOfALockedBandShowANewFilterAtOnce)
{
    run(GridMenu::ColumnFilter);
    run(GridMenu::LockLeft);
    QTableView *locked = grid()->columnLock()->view(true);
    ASSERT_NE(locked, nullptr);
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    QWidget *captions = locked->horizontalHeader()->viewport();
    captions->installEventFilter(&counter);
    // the filter set from the main view's captions repaints the locked band's button too
    pickValue(grid()->view(), 1, "用户3");
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(shownRows(), 1);
    // and from the locked band's own button
    counter.paints = 0;
    pickValue(locked, 0, "U00003");
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(grid()->columnValueFilter(0), "U00003");
}

// Group rows and group footers leave a grouped grid in every format that can show them;
// text and CSV keep one line per record.
TEST_F(GroupedGrid, ExportsShowGroupCaptionsAndFooters)
{
    grid()->groupByColumn(3);
    grid()->setFooterSummary(4, GridColumn::Summary::Sum);
    grid()->setFooterVisible(true);
    GridOutput::GridSource source(grid());
    tableexport::Options utf8;
    utf8.gbk = false;

    // text: one line per record, nothing added
    const QStringList text =
        QString::fromUtf8(tableexport::bytes(tableexport::Format::Text, source, utf8)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(text.size(), 6);
    EXPECT_TRUE(text[0].startsWith("U00000\t"));
    for (const QString &line : text)
        EXPECT_EQ(line.count('\t'), 4) << line.toStdString();

    // XML: group and footer elements between the records, well formed
    QXmlStreamReader xml(tableexport::bytes(tableexport::Format::Xml, source));
    QStringList elements;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() != u"field" && xml.name() != u"column")
            elements << (xml.name() == u"group" ? "group:" + xml.attributes().value("caption").toString()
                                                : xml.name().toString());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements, (QStringList{"table", "columns", "group:启用: 0 (2)", "record", "record", "footer",
                                     "group:启用: 1 (4)", "record", "record", "record", "record", "footer"}));

    // HTML: a caption row across the table
    const QString html = QString::fromUtf8(tableexport::bytes(tableexport::Format::Html, source));
    EXPECT_TRUE(html.contains("<tr class=\"group\"><td colspan=\"5\" style=\"padding-left:0em\"><b>启用: 1 (4)</b>"));
    EXPECT_EQ(html.count("<tr class=\"footer\">"), 2);

    // Excel: the caption in the first cell of its row
    const XlsReader sheet(tableexport::bytes(tableexport::Format::Excel, source), "g.xls");
    ASSERT_EQ(sheet.rowCount(0), 11);
    EXPECT_EQ(sheet.cell(0, 1, 0).toString(), "启用: 0 (2)");
    EXPECT_EQ(sheet.cell(0, 2, 0).toString(), "U00000");
    EXPECT_EQ(sheet.cell(0, 4, 4).toString(), "3");

    // CSV holds the records only
    tableexport::Options csv = utf8;
    csv.header = true;
    EXPECT_EQ(QString::fromUtf8(tableexport::bytes(tableexport::Format::Csv, source, csv)).count("\r\n"), 7);

    // and through the menu, as the user saves it
    scripted.answerFile(dir.file("grouped"));
    run(GridMenu::ExportText);
    QFile file(dir.file("grouped.TXT"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(gbk::decode(file.readAll()).startsWith("U00000\t"));
}

TEST_F(GroupedGrid, NoProgressWindowComesUpForAnExportCancelledInTheFileDialog)
{
    run(GridMenu::ExportExcel);  // no name given: the dialog was cancelled
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog *>(w), nullptr);
}

// The models of a grid stay consistent through everything a user does to the rows.
TEST_F(GroupedGrid, TheGridsModelsPassTheModelTester)
{
    QAbstractItemModelTester records(grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    GroupModel groups(grid()->model());
    QAbstractItemModelTester grouped(&groups, QAbstractItemModelTester::FailureReportingMode::Fatal);
    groups.setGroupColumns({3, 1});
    groups.expandAll();
    groups.setFootersVisible(true);
    groups.setSummaries({GridColumn::Summary::Count, {}, {}, {}, GridColumn::Summary::Sum});
    groups.setExpanded(0, false);
    groups.setValueFilters({{1, "用户4"}});
    groups.setValueFilters({});
    db::RecordSet &users = *window->users;
    users.setValue(2, 1, "新名");
    users.setValue(2, 3, 0);
    window->users->append({"U9", "九", QVariant(), 1, 9});
    window->users->setRecNo(0);
    window->users->removeCurrent();
    groups.collapseAll();
    groups.setGroupColumns({});
    window->users->clear();
    EXPECT_EQ(groups.rowCount(), 0);
}

}  // namespace

/*
 * Checks which controls prepareGrids gives the shared print menu, and that printControl writes
 * output. A shown window holds two lists, a tree tagged 1, a rich-text edit and a data grid. After
 * preparation, only the plain list and the rich text are expected on CustomContextMenu. The tree
 * and the list with its own actions keep their policies, and the grid's view is not switched. The
 * shared menu then carries a single action, and one PDF printer serves both prints by changing its
 * output file between them.
 */
#include "GridFixtures.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridPreparation.h"
#include "grid/ui/PrintMenu.h"
#include "support/TestEnv.h"
#include "core/Program.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(PrintMenu, ListLikeControlsGetThePrintMenu)
{
    TempDir dir;
    Program::instance().setProgramFolder(dir.path());
    QDir().mkpath(Program::instance().placementFolder());
    QWidget window;
    window.setObjectName("w_Print_Test1");
    auto *box = new QVBoxLayout(&window);
    auto *list = new QListWidget(&window);
    // With 120 entries, printControl is expected to return at least 2 for the list, against
    // exactly 1 for the two-line rich text.
    for (int i = 0; i < 120; ++i)
        list->addItem(QStringLiteral("项目%1").arg(i));
    auto *tree = new QTreeWidget(&window);
    tree->setProperty("Tag", 1);  // left alone
    auto *own = new QListWidget(&window);
    own->setContextMenuPolicy(Qt::ActionsContextMenu);  // has its own menu
    auto *rich = new QTextEdit(&window);
    rich->setHtml("<h1>标题</h1><p>正文</p>");
    auto *grid = new DataGrid(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{list, tree, own, rich, grid})
        box->addWidget(w);
    window.show();
    prepareGrids(&window);

    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(rich->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::DefaultContextMenu);
    EXPECT_EQ(own->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_NE(grid->view()->contextMenuPolicy(), Qt::CustomContextMenu);
    QMenu *menu = PrintMenu::shared();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "打印");
    EXPECT_EQ(menu->objectName(), "PopupMenu_Print");

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file("list.pdf"));
    EXPECT_GE(PrintMenu::printControl(list, printer), 2);
    // A non-empty file shows the list's output was actually written, not only counted.
    EXPECT_GT(QFile(dir.file("list.pdf")).size(), 0);
    printer.setOutputFileName(dir.file("rich.pdf"));
    EXPECT_EQ(PrintMenu::printControl(rich, printer), 1);
}

}  // namespace

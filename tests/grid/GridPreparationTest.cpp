/*
 * Checks that prepareGrids gives each plain DataGrid that belongs directly to a window the shared
 * GridMenu and a layout file named after the window, with one section per grid named window_grid.
 * A default file is written at preparation, and the user's layout is written when the window is
 * closed, destroyed or the program quits. Preparing the same window again reads that layout back.
 * The fixture points the program folder at a new temporary directory for each test, so every test
 * starts with no layout files.
 */
#include "GridWindows.h"
#include "core/ui/WindowRegistry.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridPreparation.h"
#include "shell/ui/Tw_Console_Main.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class GridPreparation : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        Program::instance().setProgramFolder(dir.path());
        // placement() derives from the program folder, so it must be read after the folder is set;
        // otherwise the layout files would land outside this test's directory.
        QDir().mkpath(placement());
    }

    // Called before prepareGrids, it captures the layout the window's constructor built, with no
    // stored file applied.
    static GridLayout designed(DataGrid *grid)
    {
        return grid->layout();
    }

    // What a user does to a grid's look: moves the third column first, widens the
    // name column and removes the code column through its caption's menu.
    static void rearrange(DataGrid *grid)
    {
        QHeaderView *header = grid->view()->horizontalHeader();
        // sectionViewportPosition and visualIndex take logical indexes, so this puts logical
        // column 2 at visual place 0. The visual order becomes 2, 0, 1, and logical column 1 ends
        // up at layout index 2, which is where the test finds width 180.
        header->moveSection(header->visualIndex(2), 0);
        header->resizeSection(1, 180);
        // Section positions and mapToGlobal only mean something once the header is shown and laid
        // out.
        grid->show();
        QApplication::processEvents();
        grid->showContextMenu(header->mapToGlobal(QPoint(header->sectionViewportPosition(0) + 5, 5)), 0);
        QMenu *menu = GridMenu::shared()->headerMenu();
        // ASSERT in a void helper only returns from the helper, not from the test.
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text() == "移去该列")
                a->trigger();
        menu->close();
    }
};

}  // namespace

TEST_F(GridPreparation, WritesOneLayoutFileWithASectionPerGrid)
{
    auto window = std::make_unique<TwoGridWindow>();
    prepareGrids(window.get());
    EXPECT_EQ(window->grid1->layoutFile(), layoutFileOf("w_Test_Manage1"));
    EXPECT_EQ(window->grid1->layoutSection(), "w_Test_Manage1_dxDBGrid1");
    EXPECT_EQ(window->grid2->layoutSection(), "w_Test_Manage1_dxDBGrid2");
    EXPECT_EQ(window->grid1->popupMenu(), GridMenu::shared());
    EXPECT_EQ(window->grid2->popupMenu(), GridMenu::shared());
    EXPECT_FALSE(QFile::exists(layoutFileOf("w_Test_Manage1")));  // written when the window closes

    // Destroying the window is what writes the layout file.
    window.reset();
    const QString text = fileText(layoutFileOf("w_Test_Manage1"));
    EXPECT_TRUE(text.contains("[w_Test_Manage1_dxDBGrid1]"));
    EXPECT_TRUE(text.contains("[w_Test_Manage1_dxDBGrid2]"));
    // Counting '[' works because fileText reads the file as Latin1 and section names are ASCII, so
    // exactly two sections means no other grid was written.
    EXPECT_EQ(text.count('['), 2);
    EXPECT_EQ(QDir(placement()).entryList(QDir::Files),
              (QStringList{"w_Test_Manage1.ini", "w_Test_Manage1_default.ini"}));
}

TEST_F(GridPreparation, LeavesAGridWithANonZeroTagAlone)
{
    auto window = std::make_unique<TwoGridWindow>();
    // Any nonzero tag makes prepareGrids skip the grid entirely: it gets no menu, no file and no
    // section in either file.
    window->grid2->setTag(-1);
    prepareGrids(window.get());
    EXPECT_EQ(window->grid2->popupMenu(), nullptr);
    EXPECT_TRUE(window->grid2->layoutFile().isEmpty());
    window.reset();
    EXPECT_FALSE(fileText(layoutFileOf("w_Test_Manage1")).contains("dxDBGrid2"));
    EXPECT_FALSE(fileText(defaultFileOf("w_Test_Manage1")).contains("dxDBGrid2"));
    EXPECT_TRUE(fileText(layoutFileOf("w_Test_Manage1")).contains("[w_Test_Manage1_dxDBGrid1]"));
}

TEST_F(GridPreparation, KeepsAGridsOwnMenuButGivesItTheLayoutFile)
{
    auto window = std::make_unique<TwoGridWindow>();
    // Parented to the window, so the menu is destroyed with it.
    auto *own = new QMenu(window.get());
    window->grid1->setPopupMenu(own);
    prepareGrids(window.get());
    EXPECT_EQ(window->grid1->popupMenu(), own);
    EXPECT_EQ(window->grid1->layoutFile(), layoutFileOf("w_Test_Manage1"));
    window.reset();
    EXPECT_TRUE(fileText(layoutFileOf("w_Test_Manage1")).contains("[w_Test_Manage1_dxDBGrid1]"));
}

TEST_F(GridPreparation, PreparesOnlyThePlainGridOfTheWindowItself)
{
    // A subclass of DataGrid is not prepared, and neither is a DataGrid that belongs to a dialog
    // inside the window.
    class OwnGrid : public DataGrid {
    public:
        using DataGrid::DataGrid;
    };
    auto window = std::make_unique<TwoGridWindow>();
    auto *own = new OwnGrid(window.get());
    own->setObjectName("dxDBGrid3");
    auto *dialog = new QDialog(window.get());
    auto *dialogGrid = new DataGrid(dialog);
    dialogGrid->setObjectName("dxDBGrid4");
    prepareGrids(window.get());
    EXPECT_EQ(own->popupMenu(), nullptr);
    EXPECT_TRUE(own->layoutFile().isEmpty());
    EXPECT_TRUE(dialogGrid->layoutFile().isEmpty());
    EXPECT_FALSE(fileText(defaultFileOf("w_Test_Manage1")).contains("dxDBGrid3"));
}

TEST_F(GridPreparation, NamesFilesAfterTheClassWhenTheWindowHasNoName)
{
    // TwoGridWindow has no Q_OBJECT, so its meta-object class name is QWidget, and that name is
    // used when objectName is empty.
    auto window = std::make_unique<TwoGridWindow>(QString());
    prepareGrids(window.get());
    EXPECT_EQ(window->grid1->layoutSection(), "QWidget_dxDBGrid1");
    EXPECT_TRUE(QFile::exists(defaultFileOf("QWidget")));
}

TEST_F(GridPreparation, RestoresTheLayoutAUserLeftWhenTheWindowOpensAgain)
{
    GridLayout designed1, changed1;
    {
        TwoGridWindow window;
        designed1 = designed(window.grid1);
        prepareGrids(&window);
        rearrange(window.grid1);
        changed1 = window.grid1->layout();
        EXPECT_EQ(changed1.columns[0].id, "user_password");
        EXPECT_EQ(changed1.columns[2].width, 180);
        EXPECT_FALSE(changed1.columns[1].visible);  // user_code
        EXPECT_NE(changed1, designed1);
    }
    TwoGridWindow again;
    // Before preparation the new window still has the designed layout, so the restore must come
    // from prepareGrids.
    EXPECT_EQ(again.grid1->layout(), designed1);
    prepareGrids(&again);
    EXPECT_EQ(again.grid1->layout(), changed1);
    EXPECT_FALSE(again.grid1->isColumnVisible(0));
    EXPECT_EQ(again.grid1->columnWidth(1), 180);
    EXPECT_EQ(again.grid1->displayPosition(2), 0);

    // The default file keeps the layout as designed, whatever the user did.
    auto fromDefault = LayoutFiles::readLayout(defaultFileOf("w_Test_Manage1"), "w_Test_Manage1_dxDBGrid1");
    ASSERT_TRUE(fromDefault);
    EXPECT_EQ(*fromDefault, designed1);
}

TEST_F(GridPreparation, StoresTheLayoutWhenTheUserClosesAnMdiChild)
{
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.show();
    // Both a form deleted on close and a form that is only hidden must store the layout when their
    // subwindow closes.
    for (bool freedOnClose : {true, false}) {
        const QString name = freedOnClose ? "w_Freed" : "w_Hidden";
        auto *form = new TwoGridWindow(name);
        form->setAttribute(Qt::WA_DeleteOnClose, freedOnClose);
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->show();
        // Preparing the subwindow still names sections after the form inside it.
        prepareGrids(sub);
        EXPECT_EQ(form->grid1->layoutSection(), name + "_dxDBGrid1");
        form->grid1->setColumnWidth(0, 123);
        sub->close();
        // Runs the pending deleteLater so the freed form is really destroyed before the file is
        // read.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto stored = LayoutFiles::readLayout(layoutFileOf(name), name + "_dxDBGrid1");
        ASSERT_TRUE(stored) << name.toStdString();
        EXPECT_EQ(stored->columns[0].width, 123);
    }
}

TEST_F(GridPreparation, StoresTheLayoutWhenTheProgramQuits)
{
    TwoGridWindow window;
    prepareGrids(&window);
    window.show();
    window.grid2->setColumnWidth(1, 77);
    // The quit is queued, so exec starts and returns at once; the window is still alive, so the
    // write must come from quitting, not from destruction.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    auto stored = LayoutFiles::readLayout(layoutFileOf("w_Test_Manage1"), "w_Test_Manage1_dxDBGrid2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->columns[1].width, 77);
}

TEST_F(GridPreparation, RunsFromTheMainWindowsMessageHook)
{
    ScriptedUi scripted;
    clearWindowPreparers();
    installGridPreparation();
    auto main = std::make_unique<Tw_Console_Main>();
    main->resize(1024, 768);
    main->show();
    auto settle = [] {
        // Several rounds are run because handling one batch of events can post further events and
        // deferred deletes.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    auto open = [&] {
        auto *form = qobject_cast<QWidget *>(main->openWindow("Tw_GridTestWindow", "layer", [](QWidget *) {
            auto *window = new TwoGridWindow("w_GridTest1");
            window->setAttribute(Qt::WA_DeleteOnClose);
            return window;
        }));
        settle();
        return static_cast<TwoGridWindow *>(form);
    };

    TwoGridWindow *form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grid1->popupMenu(), GridMenu::shared());
    EXPECT_TRUE(QFile::exists(defaultFileOf("w_GridTest1")));
    form->grid1->setColumnWidth(2, 66);
    // The form has WA_DeleteOnClose, so closing all subwindows and settling destroys it and stores
    // its layout.
    main->mdiArea()->closeAllSubWindows();
    settle();

    form = open();
    EXPECT_EQ(form->grid1->columnWidth(2), 66);
    form->grid2->setColumnWidth(0, 55);
    main.reset();  // the program ends: the main window goes with its children
    auto stored = LayoutFiles::readLayout(layoutFileOf("w_GridTest1"), "w_GridTest1_dxDBGrid2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->columns[0].width, 55);
    clearWindowPreparers();
}

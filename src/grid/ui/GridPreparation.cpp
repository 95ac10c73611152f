/*
 * Hooks grid set-up into window preparation. installGridPreparation registers prepareGrids, which
 * picks the plain DataGrids that lie on a window. For each one, prepareGrid first writes the
 * grid's current layout as its default, then points the grid at the window's layout file and loads
 * it, and gives it the shared GridMenu unless the grid already has a popup menu. A StoreOnClose
 * filter on the window writes the layouts back when the window closes, and quitting the program
 * does the same. The reports on the window then get their template files, and PrintMenu is
 * attached last.
 */
#include "grid/ui/GridPreparation.h"

#include "core/Program.h"
#include "core/ui/WindowRegistry.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/Report.h"
#include "grid/ReportTemplates.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/PrintMenu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <exception>
#include <typeinfo>

namespace {

// Whether the grid lies on the window itself, not on another window (a dialog) that
// the window happens to own.
bool liesOn(const QWidget *grid, const QWidget *window)
{
    // The first window met going up decides: the target window gives true, any other window gives
    // false.
    for (const QWidget *p = grid->parentWidget(); p; p = p->parentWidget()) {
        if (p == window)
            return true;
        if (p->isWindow())
            return false;
    }
    return false;
}

// Stores the layouts of a window's prepared grids when the window is closed, whether
// it is then freed or only hidden.
class StoreOnClose : public QObject {
public:
    // The filter is parented to the window, so it is freed with it.
    explicit StoreOnClose(QWidget *window) : QObject(window)
    {
        setObjectName(QStringLiteral("GridLayoutStoreOnClose"));
        window->installEventFilter(this);
    }
    void add(DataGrid *grid)
    {
        // Duplicates are skipped, so preparing a window again does not store a grid twice.
        if (!m_grids.contains(grid))
            m_grids.append(grid);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            for (const QPointer<DataGrid> &grid : m_grids)
                if (grid)
                    grid->storeLayout();
        // Never consumes the event, so the close goes ahead.
        return false;
    }

private:
    QList<QPointer<DataGrid>> m_grids;
};

void prepareGrid(DataGrid *grid, const QString &window, const QString &folder)
{
    const QString section = LayoutFiles::layoutSection(window, gridName(grid));
    try {
        // The default is written before the stored layout is loaded, so it records the grid as it
        // was before that load.
        grid->saveLayout(LayoutFiles::defaultLayoutFile(folder, window), section);
    } catch (const std::exception &e) {
        qWarning("default grid layout not written: %s", e.what());
    }
    grid->setLayoutFile(LayoutFiles::layoutFile(folder, window));
    grid->setLayoutSection(section);
    try {
        grid->loadLayout(grid->layoutFile(), section);
    } catch (const std::exception &e) {
        qWarning("grid layout not read: %s", e.what());
    }
    if (!grid->popupMenu())
        grid->setPopupMenu(GridMenu::shared());
    grid->setStoreLayoutOnDestroy(true);
    // UniqueConnection keeps a second preparation of the same grid from storing its layout twice
    // on quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, grid, &DataGrid::storeLayout, Qt::UniqueConnection);
}

// A report is prepared with its window: its template file is looked up in ReportPath.ini.
void prepareReports(QWidget *window, const QString &name)
{
    const QString pathFile = Program::instance().reportPathFile;
    for (Report *report : window->findChildren<Report *>()) {
        if (typeid(*report) != typeid(Report) || report->tag() != 0)
            continue;
        const QObject *owner = report->parent();
        // Climbs to the nearest window ancestor, so only reports whose nearest window is this one
        // are handled.
        while (owner && owner != window && !(owner->isWidgetType() && static_cast<const QWidget *>(owner)->isWindow()))
            owner = owner->parent();
        if (owner != window)
            continue;
        try {
            // Without a ReportPath file name, the report gets an empty template file.
            report->setTemplateFile(pathFile.isEmpty()
                                        ? QString()
                                        : ReportTemplates::lookup(pathFile, ReportTemplates::key(name, report->objectName())));
        } catch (const std::exception &e) {
            qWarning("report template not looked up: %s", e.what());
        }
    }
}

}  // namespace

void installGridPreparation()
{
    addWindowPreparer(prepareGrids);
}

QString windowName(const QWidget *window)
{
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

QString gridName(const DataGrid *grid)
{
    return grid->objectName().isEmpty() ? QString::fromLatin1(grid->metaObject()->className())
                                        : grid->objectName();
}

void prepareGrids(QWidget *window)
{
    if (!window)
        return;
    // For an MDI child, the widget inside it supplies the window name and the grids.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window); sub && sub->widget())
        window = sub->widget();
    const QString name = windowName(window);
    const QString folder = Program::instance().placementFolder();
    StoreOnClose *closing = nullptr;
    for (DataGrid *grid : window->findChildren<DataGrid *>()) {
        // Exactly the plain grid: grids of other kinds look after themselves.
        if (typeid(*grid) != typeid(DataGrid) || grid->tag() != 0 || !liesOn(grid, window))
            continue;
        prepareGrid(grid, name, folder);
        // One StoreOnClose per window: a window prepared again reuses the filter found by its
        // object name among its direct children.
        if (!closing)
            closing = static_cast<StoreOnClose *>(
                window->findChild<QObject *>(QStringLiteral("GridLayoutStoreOnClose"), Qt::FindDirectChildrenOnly));
        if (!closing)
            closing = new StoreOnClose(window);
        closing->add(grid);
    }
    prepareReports(window, name);
    PrintMenu::attach(window);
}

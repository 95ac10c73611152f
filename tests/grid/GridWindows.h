#pragma once

// Windows of the grid tests: a management window with two grids over memory tables,
// designed as a window of the program would be.

#include "GridFixtures.h"
#include "core/Program.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/DataGrid.h"

#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <QWidget>

class TwoGridWindow : public QWidget {
public:
    explicit TwoGridWindow(const QString &name = QStringLiteral("w_Test_Manage1"))
    {
        setObjectName(name);
        users = makeUsers(6);
        levels = makeUsers(3);
        grid1 = new DataGrid(this);
        grid1->setObjectName("dxDBGrid1");
        grid1->setColumns(userColumns());
        grid1->setDataSource(users.get());
        grid2 = new DataGrid(this);
        grid2->setObjectName("dxDBGrid2");
        grid2->setColumns({{.fieldName = "user_code", .caption = "编号", .width = 90},
                           {.fieldName = "user_level", .caption = "级别", .width = 45}});
        grid2->setDataSource(levels.get());
        auto *box = new QVBoxLayout(this);
        box->addWidget(grid1);
        box->addWidget(grid2);
        resize(600, 400);
    }
    ~TwoGridWindow() override
    {
        // The grids go before the tables they show.
        delete grid1;
        delete grid2;
    }

    std::unique_ptr<db::MemTable> users;
    std::unique_ptr<db::MemTable> levels;
    DataGrid *grid1;
    DataGrid *grid2;
};

// The raw text of a layout file; section names are plain ASCII in these tests.
inline QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

inline QString placement()
{
    return Program::instance().placementFolder();
}

inline QString layoutFileOf(const QString &window)
{
    return LayoutFiles::layoutFile(placement(), window);
}

inline QString defaultFileOf(const QString &window)
{
    return LayoutFiles::defaultLayoutFile(placement(), window);
}

/*
 * The rights dialog puts the account's user grid beside six tabs: storages, the menu function tree
 * and the four deny lists. All of them are backed by m_rights, which uses the console connection
 * for deny-list numbering. Changing the current user makes m_rights store the previous user's
 * pending ticks and read the new user's, and then the tree is rebuilt. Ticks in the tree only mark
 * rights as changed in memory. They are written when the current tree row changes and when the
 * dialog ends in done(). m_filling keeps the tree's own rebuilding from being taken as ticks.
 */
#include "security/ui/Tw_User_Security_Manage.h"

#include "core/Program.h"
#include "core/ui/Guarded.h"
#include "grid/ui/DataGrid.h"
#include "security/ui/SecurityToolBar.h"
#include "security/ui/Tw_Choose_OperationStorage.h"

#include <QHash>
#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// User columns shared by the left grid and the deny-list grids; the deny-list grids change the key
// field afterwards.
DataGrid *userGrid(QWidget *parent, const char *name)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setKeyField(QStringLiteral("user_name"));
    grid->setColumns({
        {.fieldName = "user_name", .caption = QStringLiteral("操作员编号"), .width = 90, .readOnly = true},
        {.fieldName = "user_fullname", .caption = QStringLiteral("操作员名称"), .width = 140, .readOnly = true},
    });
    return grid;
}

// Stacks a page's tool bar over its list in a parentless widget; addTab later gives that widget a
// parent.
QWidget *page(QToolBar *bar, QWidget *list)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(list, 1);
    bar->setParent(page);
    list->setParent(page);
    return page;
}

// Column 0 holds the function's description; these two columns hold its check boxes.
constexpr int RightColumn = 1;    // 项目许可
constexpr int VisibleColumn = 2;  // 项目显示

}  // namespace

Tw_User_Security_Manage::Tw_User_Security_Manage(db::Connection &connection, QWidget *parent)
    : QDialog(parent), m_rights(connection, Program::instance().consoleConnection())
{
    setObjectName(QStringLiteral("w_User_Security_Manage"));
    setWindowTitle(QStringLiteral("系统操作员权限管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowState(Qt::WindowMaximized);

    m_users = userGrid(this, "dxDBGrid_User");
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(storagePage(), QStringLiteral("仓库管理权限"));

    // Created without a parent; addTab makes it a child of the tab widget.
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    m_tree->setHeaderLabels({QStringLiteral("菜单项名称"), QStringLiteral("项目许可"), QStringLiteral("项目显示")});
    m_tree->header()->resizeSection(0, 260);
    m_tree->setUniformRowHeights(true);
    m_pages->addTab(m_tree, QStringLiteral("菜单管理权限"));
    // Tabs 2 to 5 are the deny lists, in the order of denyLists().
    for (int i = 0; i < 4; ++i)
        m_pages->addTab(denyPage(i), security::denyLists()[i].caption);

    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(m_users);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // open() runs before the grid gets its source and before the tree is built, because
    // showFunctions reads the function rights that open() fills.
    guarded([this] { m_rights.open(); });
    m_users->setDataSource(&m_rights.users());
    showFunctions();
    m_pages->setCurrentIndex(0);

    // Connected only after open(), so current-row changes raised while opening do not reach
    // userChanged and do not store or reread anything.
    connect(&m_rights.users(), &db::RecordSet::currentChanged, this, &Tw_User_Security_Manage::userChanged);
    connect(m_tree, &QTreeWidget::itemChanged, this, &Tw_User_Security_Manage::functionChanged);
    // Moving to another tree row writes the ticks made so far.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &Tw_User_Security_Manage::storeRights);
}

QWidget *Tw_User_Security_Manage::storagePage()
{
    QToolBar *bar = securityToolBar(this, "dxBarManager_Storage");
    securityButton(bar, "dxBarLargeButton_StorageNew", QStringLiteral("新增"), QStringLiteral("新增操作员管理仓库"), this, [this] {
        // With no users there is no current user to give a storage to.
        if (m_rights.users().isEmpty())
            return;
        // The chooser reads dm_storage on the users data set's connection.
        Tw_Choose_OperationStorage chooser(*m_rights.users().connection(), this);
        if (chooser.exec() != QDialog::Accepted)
            return;
        // addStorage refuses a storage the user already has.
        guarded([&] { m_rights.addStorage(chooser.code()); });
    });
    securityButton(bar, "dxBarLargeButton_StorageDelete", QStringLiteral("删除"), QStringLiteral("删除操作员管理仓库"), this,
                   [this] { guarded([this] { m_rights.removeStorage(); }); });
    bar->addSeparator();
    // Exit rejects, which goes through done(), so pending ticks are still written.
    securityButton(bar, "dxBarLargeButton_StorageExit", QStringLiteral("退出"), QStringLiteral("退出"), this, &QDialog::reject);

    auto *grid = new DataGrid;
    grid->setObjectName(QStringLiteral("dxDBGrid_Storage"));
    grid->setKeyField(QStringLiteral("code"));
    grid->setColumns({{.fieldName = "name", .caption = QStringLiteral("操作员管理仓库列表"), .width = 220, .readOnly = true}});
    grid->setDataSource(&m_rights.storages());
    return page(bar, grid);
}

QWidget *Tw_User_Security_Manage::denyPage(int index)
{
    // The suffix runs from 1 to 4 and gives names such as dxBarLargeButton_DenyNew1. securityIcon
    // still finds New, Delete and Exit in the part after the last underscore.
    const QByteArray suffix = QByteArray::number(index + 1);
    QToolBar *bar = securityToolBar(this, "dxBarManager_Deny" + suffix);
    securityButton(bar, "dxBarLargeButton_DenyNew" + suffix, QStringLiteral("新增"), QStringLiteral("新增操作员允许数据导出"),
                   this, [this, index] { guarded([&] { m_rights.addToDenyList(index); }); });
    securityButton(bar, "dxBarLargeButton_DenyDelete" + suffix, QStringLiteral("删除"), QStringLiteral("删除操作员"), this,
                   [this, index] { guarded([&] { m_rights.removeFromDenyList(index); }); });
    bar->addSeparator();
    securityButton(bar, "dxBarLargeButton_DenyExit" + suffix, QStringLiteral("退出"), QStringLiteral("退出"), this,
                   &QDialog::reject);
    DataGrid *grid = userGrid(nullptr, "dxDBGrid_Deny" + suffix);
    // Deny rows are keyed by t_id instead of user_name.
    grid->setKeyField(QStringLiteral("t_id"));
    grid->setDataSource(&m_rights.denyList(index));
    return page(bar, grid);
}

void Tw_User_Security_Manage::showFunctions()
{
    // Set for the whole rebuild, so itemChanged signals raised by it are not taken as ticks.
    m_filling = true;
    m_tree->clear();
    const std::vector<security::FunctionRight> &functions = m_rights.functions();
    QList<QTreeWidgetItem *> items;
    items.reserve(int(functions.size()));
    QHash<int, QTreeWidgetItem *> byId;
    for (int i = 0; i < int(functions.size()); ++i) {
        const security::FunctionRight &f = functions[i];
        auto *item = new QTreeWidgetItem({f.description.trimmed()});
        // The item keeps its index into functions(), which functionChanged hands to setRight. The
        // tree is rebuilt after each reread of the vector, so the indexes stay in step.
        item->setData(0, Qt::UserRole, i);
        // There is no ItemIsEditable flag, so descriptions cannot be edited; only the two boxes
        // can be ticked.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(RightColumn, f.enabled ? Qt::Checked : Qt::Unchecked);
        item->setCheckState(VisibleColumn, f.visible ? Qt::Checked : Qt::Unchecked);
        items.append(item);
        // With a duplicate id, the last item keeps that id, because insert replaces the earlier
        // entry.
        byId.insert(f.id, item);
    }
    // Nested by parent id; an item whose parent is missing, or whose parents lead back to
    // itself, stands at the top instead of vanishing.
    QList<QTreeWidgetItem *> top;
    for (int i = 0; i < items.size(); ++i) {
        // Parent id 0 marks a top item. So does an id that is not in the list, because value()
        // then returns null.
        QTreeWidgetItem *parent = functions[i].parentId == 0 ? nullptr : byId.value(functions[i].parentId);
        // Walks up from the would-be parent; meeting this item means attaching it would close a
        // loop. For example, with A (parent B) and B (parent A), A goes under B first. B then
        // finds that A's parent is B itself, so B stays at the top with A under it.
        for (QTreeWidgetItem *p = parent; p; p = p->parent())
            if (p == items[i]) {
                parent = nullptr;
                break;
            }
        if (parent)
            parent->addChild(items[i]);
        else
            top.append(items[i]);
    }
    // Items enter the tree only now, all at once, in the vector's order.
    m_tree->addTopLevelItems(top);
    m_filling = false;
}

void Tw_User_Security_Manage::functionChanged(QTreeWidgetItem *item, int column)
{
    // itemChanged fires for any change in any column. Only the two check columns count, and never
    // during a rebuild.
    if (m_filling || (column != RightColumn && column != VisibleColumn))
        return;
    // Both states are read and sent together, whichever box changed.
    m_rights.setRight(item->data(0, Qt::UserRole).toInt(), item->checkState(RightColumn) == Qt::Checked,
                      item->checkState(VisibleColumn) == Qt::Checked);
}

void Tw_User_Security_Manage::storeRights()
{
    // storeRights throws on failure and keeps the changes pending, so a later row change or done()
    // writes them again.
    guarded([this] { m_rights.storeRights(); });
}

void Tw_User_Security_Manage::userChanged()
{
    // m_rights switches first, storing the old user's ticks and reading the new user's. The tree
    // is rebuilt afterwards, so it shows the new user's rights.
    guarded([this] { m_rights.userChanged(); });
    showFunctions();
}

void Tw_User_Security_Manage::done(int result)
{
    // Accepting, rejecting and closing the window all end here, so pending ticks are written
    // before the dialog ends, whichever way it closes.
    storeRights();
    QDialog::done(result);
}

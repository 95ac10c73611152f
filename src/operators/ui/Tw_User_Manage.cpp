/*
 * Builds the console operator manager window: a toolbar of four commands over a grid that shows
 * the OperatorManager's list. Add and change open the edit dialog for a console operator and pass
 * its trimmed values to the manager. Remove acts on the manager's current row. Every manager call
 * is wrapped in guarded.
 */
#include "operators/ui/Tw_User_Manage.h"

#include "core/ui/Guarded.h"
#include "grid/ui/DataGrid.h"
#include "operators/ui/Tw_User_Edit.h"
#include "platform/ui/CommandIcon.h"

#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace operators;

Tw_User_Manage::Tw_User_Manage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("w_User_Manage1"));
    setWindowTitle(QStringLiteral("控制台操作员管理"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(toolButton("dxBarLargeButton_New", QStringLiteral("新增"), QStringLiteral("新增控制台操作员"),
                              commandIcon("list-add", QStyle::SP_FileIcon), &Tw_User_Manage::addOperator));
    bar->addWidget(toolButton("dxBarLargeButton_Modify", QStringLiteral("修改"), QStringLiteral("修改控制台操作员信息"),
                              commandIcon("document-properties", QStyle::SP_FileDialogDetailedView),
                              &Tw_User_Manage::changeOperator));
    bar->addWidget(toolButton("dxBarLargeButton_Filter", QStringLiteral("删除"), QStringLiteral("删除操作员"),
                              commandIcon("edit-delete", QStyle::SP_TrashIcon), &Tw_User_Manage::removeOperator));
    bar->addSeparator();
    bar->addWidget(toolButton("dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"),
                              commandIcon("application-exit", QStyle::SP_DialogCloseButton), &Tw_User_Manage::closeWindow));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid1"));
    // Rows are keyed by user_name. All three columns are read-only, so changes go through the
    // dialogs only, and the password column uses the grid's password editor.
    m_grid->setKeyField(QStringLiteral("user_name"));
    m_grid->setColumns({
        {.fieldName = QStringLiteral("user_name"), .caption = QStringLiteral("操作员编号"), .width = 100, .readOnly = true},
        {.fieldName = QStringLiteral("user_fullname"), .caption = QStringLiteral("操作员名称"), .width = 160, .readOnly = true},
        {.fieldName = QStringLiteral("user_password"), .caption = QStringLiteral("操作员密码"), .width = 160,
         .readOnly = true, .editor = GridColumn::Editor::Password},
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_grid);

    // The grid is given the list as its data source even when open fails inside guarded.
    guarded([this] { m_manager.open(); });
    m_grid->setDataSource(&m_manager.list());
}

QToolButton *Tw_User_Manage::toolButton(const char *name, const QString &text, const QString &hint, const QIcon &icon,
                                        void (Tw_User_Manage::*command)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setIcon(icon);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each button calls its member command through the member pointer, with this as the
    // connection's context.
    connect(button, &QToolButton::clicked, this, command);
    return button;
}

void Tw_User_Manage::addOperator()
{
    Tw_User_Edit edit(this, UserEditKind::ConsoleOperator);
    // A cancelled dialog writes nothing.
    if (edit.exec() != QDialog::Accepted)
        return;
    guarded([&] { m_manager.add(edit.values()); });
}

void Tw_User_Manage::changeOperator()
{
    // With an empty list there is no current operator to edit, so change does nothing.
    if (m_manager.list().isEmpty())
        return;
    Tw_User_Edit edit(this, UserEditKind::ConsoleOperator);
    // Only code and name are filled from the current row, so the password fields start empty.
    edit.setValues(m_manager.currentCode(), m_manager.currentFullName());
    if (edit.exec() != QDialog::Accepted)
        return;
    guarded([&] { m_manager.change(edit.values()); });
}

void Tw_User_Manage::removeOperator()
{
    m_grid->setFocus();
    guarded([&] { m_manager.remove(); });
}

void Tw_User_Manage::closeWindow()
{
    // Inside an MDI sub-window the frame is closed instead of the widget alone. A stand-alone
    // widget closes itself, and WA_DeleteOnClose frees it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

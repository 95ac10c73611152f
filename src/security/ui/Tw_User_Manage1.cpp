/*
 * The business users dialog lists m_users and edits it through Tw_User_Edit. Add and change each
 * open the editor modally and pass its values to m_users only when the editor is accepted, so a
 * cancelled editor changes nothing. Delete goes straight to m_users.remove(). Every call on
 * m_users runs through guarded().
 */
#include "security/ui/Tw_User_Manage1.h"

#include "core/ui/Guarded.h"
#include "grid/ui/DataGrid.h"
#include "operators/ui/Tw_User_Edit.h"
#include "security/ui/SecurityToolBar.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

Tw_User_Manage1::Tw_User_Manage1(db::Connection &connection, QWidget *parent)
    : QDialog(parent), m_users(connection)
{
    setObjectName(QStringLiteral("w_User_Manage1"));
    setWindowTitle(QStringLiteral("系统操作员管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QToolBar *bar = securityToolBar(this);
    securityButton(bar, "dxBarLargeButton_New", QStringLiteral("新增"), QStringLiteral("新增系统操作员"), this,
                   &Tw_User_Manage1::addUser);
    securityButton(bar, "dxBarLargeButton_Modify", QStringLiteral("修改"), QStringLiteral("修改系统操作员信息"), this,
                   &Tw_User_Manage1::changeUser);
    securityButton(bar, "dxBarLargeButton_Filter", QStringLiteral("删除"), QStringLiteral("删除操作员"), this,
                   &Tw_User_Manage1::removeUser);
    bar->addSeparator();
    securityButton(bar, "dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"), this, &QDialog::reject);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid1"));
    // Users are keyed by user_name.
    m_grid->setKeyField(QStringLiteral("user_name"));
    m_grid->setColumns({
        {.fieldName = "user_name", .caption = QStringLiteral("操作员代码"), .width = 100, .readOnly = true},
        {.fieldName = "user_fullname", .caption = QStringLiteral("操作员名称"), .width = 160, .readOnly = true},
        {.fieldName = "user_password", .caption = QStringLiteral("操作员密码"), .width = 120, .readOnly = true,
         .editor = GridColumn::Editor::Password},
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_grid, 1);
    // The size is fixed before centring, because rect() must already be 480 x 360. The top left
    // then lands at the available area's centre minus (239, 179).
    setFixedSize(480, 360);  // no resize handle under it
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The list is opened once here; add, change and remove work on it afterwards.
    guarded([this] { m_users.open(); });
    m_grid->setDataSource(&m_users.list());
}

void Tw_User_Manage1::addUser()
{
    Tw_User_Edit edit(this);
    if (edit.exec() != QDialog::Accepted)
        return;
    guarded([&] { m_users.add(edit.values()); });
}

void Tw_User_Manage1::changeUser()
{
    // With no users there is no current row to fill the editor from, so nothing opens.
    if (m_users.list().isEmpty())
        return;
    Tw_User_Edit edit(this);
    // The stored values are trimmed, so padding around them does not reach the editor.
    edit.setValues(m_users.currentCode().trimmed(), m_users.currentFullName().trimmed(),
                   m_users.currentPassword().trimmed());
    if (edit.exec() != QDialog::Accepted)
        return;
    // Only the edited values are passed; which row they change is up to AccountUsers::change.
    guarded([&] { m_users.change(edit.values()); });
}

void Tw_User_Manage1::removeUser()
{
    // No question is asked here before removing.
    m_grid->setFocus();
    guarded([&] { m_users.remove(); });
}

/*
 * Builds the account security MDI window. It shows a grid of the accounts loaded from the
 * program's settings file and a connect button for the current account. It also has a popup that
 * opens three modal dialogs, all on the connection held by m_security. The rights popup is enabled
 * only as m_security.rightsEnabled() says. That is re-checked when the current account row
 * changes, when the list is reset, and after each connection attempt. The window deletes itself on
 * close, and its destructor closes the security connection.
 */
#include "security/ui/Tw_AccountSecurity.h"

#include "core/Settings.h"
#include "grid/ui/DataGrid.h"
#include "security/ui/SecurityToolBar.h"
#include "security/ui/Tw_SysLog_Manage.h"
#include "security/ui/Tw_User_Manage1.h"
#include "security/ui/Tw_User_Security_Manage.h"
#include "shell/ui/ConsoleApplication.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

Tw_AccountSecurity::Tw_AccountSecurity(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_AccountSecurity"));
    setWindowTitle(QStringLiteral("帐套权限管理"));
    setAttribute(Qt::WA_DeleteOnClose);

    QToolBar *bar = securityToolBar(this);
    securityButton(bar, "dxBarLargeButton_Connect", QStringLiteral("连接"), QStringLiteral("连接并测试帐套状态与初始化情况"),
                   this, &Tw_AccountSecurity::connectAccount);
    bar->addSeparator();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dxBarPopupMenu_Security"));
    // Each popup entry also gets its caption as tool tip and status tip, and runs its slot on this
    // window.
    const auto entry = [&](const char *name, const QString &caption, void (Tw_AccountSecurity::*slot)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(caption);
        a->setStatusTip(caption);
        connect(a, &QAction::triggered, this, slot);
    };
    entry("dxBarButton_UserManage", QStringLiteral("帐套系统操作员管理"), &Tw_AccountSecurity::openUsers);
    entry("dxBarButton_UserSecurity", QStringLiteral("帐套操作员权限管理"), &Tw_AccountSecurity::openRights);
    menu->addSeparator();
    entry("dxBarButton_SysLog", QStringLiteral("帐套操作日志"), &Tw_AccountSecurity::openLog);
    // m_rights is created before the signal connections below, because updateRightsButton
    // dereferences it.
    m_rights = bar->addAction(securityIcon(QStringLiteral("dxBarLargeButton_Security")), QStringLiteral("帐套权限"));
    m_rights->setObjectName(QStringLiteral("dxBarLargeButton_Security"));
    m_rights->setMenu(menu);
    // InstantPopup opens the menu on a plain click of the large button instead of needing its
    // arrow. If the bar gives no tool button, the cast fails and this step is skipped.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_rights)))
        button->setPopupMode(QToolButton::InstantPopup);
    bar->addSeparator();
    securityButton(bar, "dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"), this,
                   &Tw_AccountSecurity::closeWindow);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid_Account"));
    // Account rows are keyed by account name.
    m_grid->setKeyField(QStringLiteral("name"));
    m_grid->setColumns({
        {.fieldName = "name", .caption = QStringLiteral("帐套名称"), .width = 120, .readOnly = true},
        {.fieldName = "path", .caption = QStringLiteral("帐套文件路径"), .width = 220, .readOnly = true},
        {.fieldName = "type", .caption = QStringLiteral("数据库类型"), .width = 110, .readOnly = true},
        {.fieldName = "status", .caption = QStringLiteral("帐套状态"), .width = 70, .readOnly = true},
        {.fieldName = "init", .caption = QStringLiteral("初始化"), .width = 70, .readOnly = true},
        {.fieldName = "lastbackuptime", .caption = QStringLiteral("最后备份时间"), .width = 130, .readOnly = true},
        {.fieldName = "backupfilepath", .caption = QStringLiteral("备份文件路径"), .width = 220, .readOnly = true},
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_grid, 1);

    // Connected before load(), so a reset or current-row change raised while loading already
    // updates the button.
    connect(&m_security.accounts(), &db::RecordSet::currentChanged, this, &Tw_AccountSecurity::updateRightsButton);
    connect(&m_security.accounts(), &db::RecordSet::reset, this, &Tw_AccountSecurity::updateRightsButton);
    m_security.load(SettingsFile::ofProgram());
    m_grid->setDataSource(&m_security.accounts());
    // Sets the button when loading raised neither signal.
    updateRightsButton();
}

Tw_AccountSecurity::~Tw_AccountSecurity()
{
    // The connection lives in m_security and goes away with this window, so it is closed here.
    m_security.connection().close();
}

void Tw_AccountSecurity::updateRightsButton()
{
    m_rights->setEnabled(m_security.rightsEnabled());
}

void Tw_AccountSecurity::connectAccount()
{
    // The button state is read again after the attempt, whatever connectCurrent did to the
    // connection.
    m_security.connectCurrent();
    updateRightsButton();
}

void Tw_AccountSecurity::openUsers()
{
    // Each dialog is modal, lives on the stack and is destroyed when exec() returns. All three are
    // handed m_security's connection.
    Tw_User_Manage1 users(m_security.connection(), this);
    users.exec();
}

void Tw_AccountSecurity::openRights()
{
    Tw_User_Security_Manage rights(m_security.connection(), this);
    rights.exec();
}

void Tw_AccountSecurity::openLog()
{
    Tw_SysLog_Manage log(m_security.connection(), this);
    log.exec();
}

void Tw_AccountSecurity::closeWindow()
{
    // Inside an MDI area this widget's parent is a QMdiSubWindow. Closing that frame, not only
    // this widget, keeps an empty frame from staying behind.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

/*
 * Builds the account-management window: a toolbar of commands above a grid bound to the account
 * table, with a hidden connection label below it. Each toolbar action calls a slot that wraps its
 * work in run or runLong. Both pass the work through guarded and then reset button enabling from
 * commandStates on the current row. runLong also sets m_busy and disables every button and the
 * grid, so closeEvent refuses to close and the currentChanged handler skips updating. The account
 * operations themselves go to m_manager, which is built from the same m_table and m_workspace this
 * window owns.
 */
#include "accounts/ui/Tw_AccountManage.h"

#include "accounts/ui/AccountConfigDialog.h"
#include "accounts/ui/Tw_AccountChooseDatabase.h"
#include "accounts/ui/Tw_AccountInitWizard.h"
#include "accounts/ui/Tw_AccountSQLServerCreate.h"
#include "core/Program.h"
#include "core/ui/Guarded.h"
#include "core/ui/ToolButtonIcons.h"
#include "grid/ui/DataGrid.h"
#include "platform/UiServices.h"
#include "upgrade/AccountUpgrade.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

// m_table and m_workspace are declared before m_manager in the class, so both already exist when
// the manager is constructed from them.
Tw_AccountManage::Tw_AccountManage(QWidget *parent) : QWidget(parent), m_manager(m_table, m_workspace)
{
    setObjectName(QStringLiteral("w_AccountManage1"));
    setWindowTitle(QStringLiteral("帐套管理"));
    // Closing destroys the window, which is why closeEvent must refuse while a long command still
    // uses its members.
    setAttribute(Qt::WA_DeleteOnClose);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    addButton("dxBarLargeButton_New", QStringLiteral("新建"), QStringLiteral("新建帐套"), &Tw_AccountManage::newAccount);
    addButton("dxBarLargeButton_Modify", QStringLiteral("修改"), QStringLiteral("修改帐套配置"),
              &Tw_AccountManage::modifyAccount);
    addButton("dxBarLargeButton_Filter", QStringLiteral("删除"), QStringLiteral("删除帐套"),
              &Tw_AccountManage::deleteAccount);
    addButton("dxBarLargeButton_Add", QStringLiteral("加载"), QStringLiteral("加载帐套"), &Tw_AccountManage::addAccount);
    m_toolBar->addSeparator();
    addButton("dxBarLargeButton_Connect", QStringLiteral("测试"), QStringLiteral("测试帐套状态与初始化情况"),
              &Tw_AccountManage::testAccount);
    m_toolBar->addSeparator();
    addButton("dxBarLargeButton_Backup", QStringLiteral("备份"), QStringLiteral("备份"), &Tw_AccountManage::backupAccount);
    addButton("dxBarLargeButton_Zip", QStringLiteral("压缩"), QStringLiteral("压缩帐套"), &Tw_AccountManage::compactAccount);
    m_toolBar->addSeparator();
    addButton("dxBarLargeButton_Init", QStringLiteral("初始化"), QStringLiteral("帐套初始化"), &Tw_AccountManage::initAccount);
    addButton("dxBarLargeButton_Clear", QStringLiteral("清理"), QStringLiteral("业务数据初始化"),
              &Tw_AccountManage::clearAccount);
    addButton("dxBarLargeButton_Import", QStringLiteral("引入"), QStringLiteral("引入其他帐套数据"),
              &Tw_AccountManage::importAccount);
    // The upgrade's button and its group are hidden unless console.conf says
    // [Console] ShowUpgrade=true.
    const bool showUpgrade =
        Program::instance().config(QStringLiteral("ShowUpgrade"), QStringLiteral("false")).trimmed().compare(
            QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // addSeparator returns the separator's own action, so hiding it stops an empty divider being
    // left behind when the upgrade button is hidden.
    m_toolBar->addSeparator()->setVisible(showUpgrade);
    addButton("dxBarLargeButton_Update", QStringLiteral("升级"), QStringLiteral("5.0版帐套升级"),
              &Tw_AccountManage::upgradeAccount)
        ->setVisible(showUpgrade);
    m_toolBar->addSeparator();
    addButton("dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"), &Tw_AccountManage::exitWindow);

    createGrid();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_grid, 1);
    m_connection = new QLabel(this);
    m_connection->setObjectName(QStringLiteral("Label_Connection"));
    m_connection->setContentsMargins(4, 2, 4, 2);
    m_connection->setVisible(false);
    layout->addWidget(m_connection);

    // Selection changes during a long command do not re-enable buttons; runLong refreshes the
    // states itself when the command ends.
    connect(&m_table, &db::RecordSet::currentChanged, this, [this] {
        if (!m_busy)
            updateStates();
    });
    reload();
}

Tw_AccountManage::~Tw_AccountManage()
{
    // Both workspace connections are closed explicitly here, before the members themselves are
    // destroyed.
    m_workspace.account.close();
    m_workspace.second.close();
}

QAction *Tw_AccountManage::addButton(const char *name, const QString &caption, const QString &hint,
                                     void (Tw_AccountManage::*command)())
{
    QAction *button = m_toolBar->addAction(toolButtonIcon(name), caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    connect(button, &QAction::triggered, this, command);
    // updateStates finds buttons by this object name, so a renamed action must be renamed there as
    // well.
    m_buttons.insert(button->objectName(), button);
    return button;
}

void Tw_AccountManage::createGrid()
{
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid_Account"));
    m_grid->setDataSource(&m_table);
    m_grid->setKeyField(QStringLiteral("name"));
    // The backup file path takes typing, as designed; nothing typed is ever written to the
    // settings file. The last backup time is the backup's to set: typing it would only mislead.
    m_grid->setEditable(true);
    m_grid->setColumns({
        {.fieldName = "name", .caption = QStringLiteral("帐套名称"), .width = 120, .readOnly = true},
        {.fieldName = "path", .caption = QStringLiteral("帐套文件路径"), .width = 220, .readOnly = true},
        {.fieldName = "type", .caption = QStringLiteral("数据库类型"), .width = 110, .readOnly = true},
        {.fieldName = "status", .caption = QStringLiteral("帐套状态"), .width = 70, .readOnly = true},
        {.fieldName = "init", .caption = QStringLiteral("初始化"), .width = 70, .readOnly = true},
        {.fieldName = "lastbackuptime", .caption = QStringLiteral("最后备份时间"), .width = 130, .readOnly = true},
        {.fieldName = "backupfilepath", .caption = QStringLiteral("备份文件路径"), .width = 220},
    });
}

void Tw_AccountManage::reload()
{
    m_manager.loadTable();
    updateStates();
}

void Tw_AccountManage::updateStates()
{
    // Every button is enabled first, then the six that depend on the current row are set from
    // commandStates; new, modify, delete, load, test and exit stay enabled whatever the row.
    for (QAction *button : std::as_const(m_buttons))
        button->setEnabled(true);
    const CommandStates s = commandStates(m_table.current());
    m_buttons.value(QStringLiteral("dxBarLargeButton_Backup"))->setEnabled(s.backup);
    m_buttons.value(QStringLiteral("dxBarLargeButton_Zip"))->setEnabled(s.zip);
    m_buttons.value(QStringLiteral("dxBarLargeButton_Init"))->setEnabled(s.init);
    m_buttons.value(QStringLiteral("dxBarLargeButton_Clear"))->setEnabled(s.clear);
    m_buttons.value(QStringLiteral("dxBarLargeButton_Import"))->setEnabled(s.import);
    m_buttons.value(QStringLiteral("dxBarLargeButton_Update"))->setEnabled(s.update);
}

void Tw_AccountManage::run(const std::function<void()> &command)
{
    guarded(command);
    updateStates();
}

void Tw_AccountManage::runLong(const std::function<void()> &command)
{
    // A long command started while another runs is dropped, not queued.
    if (m_busy)
        return;
    m_busy = true;
    for (QAction *button : std::as_const(m_buttons))
        button->setEnabled(false);
    m_grid->setEnabled(false);
    // If the window is deleted while the command runs, the QPointer becomes null and the method
    // returns without touching any member.
    QPointer<Tw_AccountManage> alive(this);
    guarded(command);
    if (!alive)
        return;
    m_grid->setEnabled(true);
    m_busy = false;
    updateStates();
}

void Tw_AccountManage::closeEvent(QCloseEvent *event)
{
    // A long command still works on this window's connections and table.
    if (m_busy) {
        // Ignoring the event stops both the close and the WA_DeleteOnClose deletion that would
        // follow it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Tw_AccountManage::newAccount()
{
    run([this] {
        std::unique_ptr<Tw_AccountChooseDatabase> dialog(new Tw_AccountChooseDatabase(this));
        if (dialog->exec() != QDialog::Accepted)
            return;
        const QString name = dialog->accountName();
        const bool sqlServer = dialog->sqlServerChosen();
        // The chooser is destroyed before the manager works, so it is off screen while the account
        // is made; its name and database choice are copied out first.
        dialog.reset();
        // The manager receives the SQL Server wizard as a callback; runServerAccountWizard yields
        // std::nullopt when that wizard is not accepted.
        m_manager.newAccount(name, sqlServer, [this] { return runServerAccountWizard(this); });
    });
}

void Tw_AccountManage::modifyAccount()
{
    run([this] {
        // With no rows there is no current account to edit, so no dialog is shown.
        if (m_table.isEmpty())
            return;
        std::unique_ptr<Tw_AccountConfigEdit> dialog(new Tw_AccountConfigEdit(this));
        dialog->setConfig(m_manager.currentConfig());
        if (dialog->exec() != QDialog::Accepted)
            return;
        const AccountConfig config = dialog->config();
        dialog.reset();
        m_manager.changeAccount(config);
    });
}

void Tw_AccountManage::deleteAccount()
{
    run([this] { m_manager.deleteAccount(); });
}

void Tw_AccountManage::addAccount()
{
    run([this] {
        std::unique_ptr<Tw_AccountConfigAdd> dialog(new Tw_AccountConfigAdd(this));
        if (dialog->exec() != QDialog::Accepted)
            return;
        const AccountConfig config = dialog->config();
        dialog.reset();
        m_manager.addAccount(config);
    });
}

void Tw_AccountManage::testAccount()
{
    run([this] {
        const QString name = m_table.current().name;
        m_manager.testAccount();
        const auto &session = m_manager.lastServerSession();
        // The label reads "name：session text" when the last test left a server session; otherwise
        // it is emptied and hidden, so an earlier result does not linger.
        m_connection->setText(session ? name + QStringLiteral("：") + AccountManager::serverSessionText(*session)
                                      : QString());
        m_connection->setVisible(session.has_value());
    });
}

void Tw_AccountManage::backupAccount()
{
    runLong([this] { m_manager.backupAccount(); });
}

void Tw_AccountManage::compactAccount()
{
    runLong([this] { m_manager.compactAccount(); });
}

void Tw_AccountManage::initAccount()
{
    run([this] {
        // The manager supplies the connection to initialise; per its declaration the wizard
        // returns true only when it committed.
        m_manager.initAccount(
            [this](db::Connection &connection) { return Tw_AccountInitWizard::run(connection, currentYear, this); });
    });
}

void Tw_AccountManage::clearAccount()
{
    runLong([this] { m_manager.clearAccount(); });
}

void Tw_AccountManage::importAccount()
{
    runLong([this] { m_manager.importAccount(); });
}

void Tw_AccountManage::upgradeAccount()
{
    runLong([this] {
        if (m_table.isEmpty())
            return;
        // Only an upgrade that reports Done is followed by a test.
        if (upgrade::upgradeAccount(m_table.current(), m_workspace.account, m_workspace.second)
            == upgrade::Outcome::Done)
            m_manager.testAccount();  // the upgraded data decide whether it is initialised
    });
}

void Tw_AccountManage::exitWindow()
{
    // Inside the MDI area the frame is closed, which takes this child with it; without a frame the
    // widget closes itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

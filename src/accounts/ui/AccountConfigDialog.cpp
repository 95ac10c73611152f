/*
 * Builds the dialog that edits one account's settings: a pair of radio buttons chooses between an
 * Access file account and a SQL Server account, and a stacked widget shows a page of fields for
 * each kind. fill loads a config into the page of its kind, and config reads back only the chosen
 * kind's page. OK runs checkAccountConfig on that result with m_trial; on a problem it shows the
 * message and focuses the named control instead of accepting. done closes m_trial when the dialog
 * ends by either button. The add and edit subclasses set the captions and the starting kind, and
 * the edit dialog also locks the kind.
 */
#include "accounts/ui/AccountConfigDialog.h"

#include "accounts/ui/ServerOptionsButton.h"

#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "platform/UiServices.h"
#include "platform/ui/DialogFrame.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The object name matters: checkAndAccept looks up the control to focus by it. A maxLength of 0 or
// less keeps QLineEdit's default limit.
QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

}  // namespace

AccountConfigDialog::AccountConfigDialog(const QString &caption, const QString &okCaption,
                                         const QString &cancelCaption, QWidget *parent)
    : QDialog(parent)
{
    useDialogFrame(this);
    setWindowTitle(caption);
    auto *enter = new EnterMovesFocus(this);

    auto *kind = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("帐套类型:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_access = new QRadioButton(QStringLiteral("Microsoft Access"), this);
    m_access->setObjectName(QStringLiteral("RadioButton_Access"));
    m_sqlServer = new QRadioButton(QStringLiteral("SQL Server"), this);
    m_sqlServer->setObjectName(QStringLiteral("RadioButton_SQLServer"));
    kind->addWidget(label);
    kind->addWidget(m_access);
    kind->addWidget(m_sqlServer);
    kind->addStretch();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("Notebook1"));

    auto *accessPage = new QWidget(m_pages);
    accessPage->setObjectName(QStringLiteral("Access"));
    {
        auto *group = new QGroupBox(accessPage);
        auto *form = new QFormLayout(group);
        m_name = edit(group, "dxEdit_AccountName", 100);
        m_path = edit(group, "dxButtonEdit_AccountPath");
        // The folder icon inside the path box opens the file chooser through choosePath.
        QAction *browse = m_path->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        browse->setObjectName(QStringLiteral("dxButtonEdit_AccountPath_Button"));
        connect(browse, &QAction::triggered, this, &AccountConfigDialog::choosePath);
        // Wide enough for the full path of a file in the installation's folders.
        m_path->setMinimumWidth(m_path->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56);
        form->addRow(QStringLiteral("帐套名称:"), m_name);
        form->addRow(QStringLiteral("帐套路径:"), m_path);
        (new QVBoxLayout(accessPage))->addWidget(group);
    }
    auto *serverPage = new QWidget(m_pages);
    serverPage->setObjectName(QStringLiteral("SQLServer"));
    {
        auto *group = new QGroupBox(serverPage);
        auto *form = new QFormLayout(group);
        m_name1 = edit(group, "dxEdit_AccountName1", 100);
        m_server = edit(group, "dxEdit_ServerName");
        m_database = edit(group, "dxEdit_DatabaseName");
        m_user = edit(group, "dxEdit_UserName");
        m_password = edit(group, "dxEdit_Password");
        m_password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("帐套名称:"), m_name1);
        // the server's further connection settings (encryption, failover partner, ...)
        m_serverOptions = new ServerOptionsButton(group);
        auto *serverRow = new QHBoxLayout;
        serverRow->addWidget(m_server, 1);
        serverRow->addWidget(m_serverOptions);
        form->addRow(QStringLiteral("服务器名:"), serverRow);
        form->addRow(QStringLiteral("数据库名:"), m_database);
        form->addRow(QStringLiteral("用 户 名:"), m_user);
        form->addRow(QStringLiteral("用户口令:"), m_password);
        (new QVBoxLayout(serverPage))->addWidget(group);
    }
    // The Access page is index 0 and the server page is index 1; the toggled handlers and
    // chooseKind depend on this order.
    m_pages->addWidget(accessPage);
    m_pages->addWidget(serverPage);
    // Tab reaches 联接设置... right after the server's name; Enter there goes on to the database.
    setTabOrder(m_server, m_serverOptions);
    enter->watch(m_server, m_database);
    for (QLineEdit *box : {m_name, m_path, m_name1, m_database, m_user, m_password})
        enter->watch(box);

    const OkCancelRow buttons = okCancelRow(this, okCaption, cancelCaption);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    // With auto-default off, neither button becomes the default when it takes focus, so Enter in
    // the boxes is left to EnterMovesFocus rather than pressing OK.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(kind);
    layout->addWidget(m_pages);
    layout->addLayout(buttons.layout);
    // A dialog of fixed size, as the window manager then draws no resize handle under it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only the button being turned on switches the page; the one turning off reports false and is
    // ignored.
    connect(m_access, &QRadioButton::toggled, this, [this](bool on) { if (on) m_pages->setCurrentIndex(0); });
    connect(m_sqlServer, &QRadioButton::toggled, this, [this](bool on) { if (on) m_pages->setCurrentIndex(1); });
    // OK accepts only through checkAndAccept, after the check passes.
    connect(m_ok, &QPushButton::clicked, this, &AccountConfigDialog::checkAndAccept);
}

// The page index is also set directly because setChecked sends no toggled signal when the button
// is already checked, and the page must still match.
void AccountConfigDialog::chooseKind(bool sqlServer)
{
    (sqlServer ? m_sqlServer : m_access)->setChecked(true);
    m_pages->setCurrentIndex(sqlServer ? 1 : 0);
}

bool AccountConfigDialog::sqlServerChosen() const
{
    return m_sqlServer->isChecked();
}

// Only the radio buttons are disabled; both pages' fields stay editable.
void AccountConfigDialog::setKindFixed(bool fixed)
{
    m_access->setEnabled(!fixed);
    m_sqlServer->setEnabled(!fixed);
}

// Fills only the page of c's kind and leaves the other page's boxes as they are. It does not
// switch the kind itself, so setConfig calls chooseKind first.
void AccountConfigDialog::fill(const AccountConfig &c)
{
    if (c.sqlServer) {
        m_name1->setText(c.name);
        m_server->setText(c.server);
        m_database->setText(c.database);
        m_user->setText(c.user);
        m_password->setText(c.password);
        m_serverOptions->setOptions(c.options);
    } else {
        m_name->setText(c.name);
        m_path->setText(c.path);
    }
}

AccountConfig AccountConfigDialog::config() const
{
    // Fields of the kind not chosen keep AccountConfig's defaults.
    AccountConfig c;
    c.sqlServer = sqlServerChosen();
    if (c.sqlServer) {
        c.name = m_name1->text().trimmed();
        c.server = m_server->text().trimmed();
        c.database = m_database->text().trimmed();
        c.user = m_user->text().trimmed();
        // The password is trimmed like the other fields, so its leading and trailing spaces are
        // dropped.
        c.password = m_password->text().trimmed();
        c.options = m_serverOptions->options();
    } else {
        c.name = m_name->text().trimmed();
        c.path = m_path->text().trimmed();
    }
    return c;
}

void AccountConfigDialog::choosePath()
{
    // The chooser starts from the path typed so far. An empty result means it was cancelled, and
    // the box is left unchanged.
    const QString file = ui().getOpenFileName(QString(), m_path->text().trimmed(),
                                              QStringLiteral("mdb Files(*.mdb)|*.mdb"));
    if (!file.isEmpty())
        m_path->setText(file);
}

void AccountConfigDialog::checkAndAccept()
{
    // problem->control is an object name such as "dxEdit_ServerName"; if no child has that name,
    // focus stays where it was.
    if (const std::optional<ConfigProblem> problem = checkAccountConfig(config(), m_trial)) {
        showMessage(problem->message);
        if (auto *box = findChild<QWidget *>(problem->control))
            box->setFocus();
        return;
    }
    accept();
}

void AccountConfigDialog::done(int result)
{
    // Runs on accept and on reject, so m_trial, which was handed to the check, is closed either
    // way.
    m_trial.close();
    QDialog::done(result);
}

Tw_AccountConfigAdd::Tw_AccountConfigAdd(QWidget *parent)
    : AccountConfigDialog(QStringLiteral("加载帐套"), QStringLiteral("确信[&O]"), QStringLiteral("取消[&C]"), parent)
{
    setObjectName(QStringLiteral("Tw_AccountConfigAdd"));
    // The add dialog opens on the SQL Server page with the kind still free to change.
    chooseKind(true);
}

Tw_AccountConfigEdit::Tw_AccountConfigEdit(QWidget *parent)
    : AccountConfigDialog(QStringLiteral("修改帐套配置"), QStringLiteral("确信(&O)"), QStringLiteral("取消(&C)"),
                          parent)
{
    setObjectName(QStringLiteral("Tw_AccountConfigEdit"));
    setKindFixed(true);
    // SQL Server is shown until setConfig switches to the loaded config's kind.
    chooseKind(true);
}

void Tw_AccountConfigEdit::setConfig(const AccountConfig &config)
{
    // The kind is chosen before filling so that the page shown is the page that receives the
    // values.
    chooseKind(config.sqlServer);
    fill(config);
}

/*
 * Builds the console login dialog. It has a non-editable list of operator entries read from the
 * console database, a masked password field, and a login button that starts disabled. run first
 * lets the person create the first operator, then shows a self-deleting dialog with that new
 * operator preselected. logIn passes the chosen entry's text and the password to Login::logIn. A
 * refusal puts the focus back in the password field.
 */
#include "operators/ui/Tw_User_Login.h"

#include "core/Program.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "core/ui/ErrorDisplay.h"
#include "operators/ConsoleDatabase.h"
#include "operators/Login.h"
#include "operators/ui/EditRules.h"
#include "operators/ui/FirstOperator.h"
#include "platform/ui/DialogFrame.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace operators;

Tw_User_Login::Tw_User_Login(QWidget *parent)
    : Tw_User_Login(parent, ConsoleDatabase::open())
{
}

Tw_User_Login::Tw_User_Login(QWidget *parent, bool consoleOpen)
    : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("w_User_Login"));
    setWindowTitle(QStringLiteral("系统操作员登录"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_userName = new QComboBox(this);
    m_userName->setObjectName(QStringLiteral("dxPickEdit_UserName"));
    m_userName->setEditable(false);
    m_userName->setMinimumContentsLength(20);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("dxEdit_PassWord"));
    makePasswordEdit(m_password, 10);

    auto *nameLabel = new QLabel(QStringLiteral("操作员名称(&U):"), this);
    nameLabel->setBuddy(m_userName);
    auto *passwordLabel = new QLabel(QStringLiteral("操作员密码(&P):"), this);
    passwordLabel->setBuddy(m_password);

    const OkCancelRow okCancel = okCancelRow(this, QStringLiteral("登录[&L]"));  // Esc rejects as well
    m_ok = okCancel.ok;
    m_ok->setToolTip(QStringLiteral("确信"));
    // Within this dialog only the focus-out filter and choose enable the login button.
    m_ok->setEnabled(false);
    m_cancel = okCancel.cancel;
    m_cancel->setToolTip(QStringLiteral("取消"));

    auto *form = new QFormLayout;
    form->addRow(nameLabel, m_userName);
    form->addRow(passwordLabel, m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancel.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_userName, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
    enterMovesFocus(m_userName);
    enterMovesFocus(m_password);
    // The filter watches the combo box alone, so the button's state is updated when the focus
    // leaves the list, not on each change of selection.
    m_userName->installEventFilter(this);

    connect(m_ok, &QPushButton::clicked, this, &Tw_User_Login::logIn);

    if (consoleOpen)
        fill();
}

bool Tw_User_Login::run(QWidget *parent)
{
    // The first operator is made before the login dialog exists: the main window brings
    // an existing login dialog forward at every repaint.
    const bool consoleOpen = ConsoleDatabase::open();
    // makeFirstOperator runs only when the console is open. Otherwise first stays empty and
    // nothing is preselected.
    const QString first = consoleOpen ? makeFirstOperator(parent) : QString();
    auto *dialog = new Tw_User_Login(parent, consoleOpen);  // deleted when exec() returns
    if (!first.isEmpty())
        dialog->choose(first);
    return dialog->exec() == QDialog::Accepted;
}

void Tw_User_Login::choose(const QString &code)
{
    for (int i = 0; i < m_userName->count(); ++i) {
        // Entries are compared by the code Login::codeOf takes from their text. An unknown code
        // leaves the selection, the button and the focus as they were.
        if (Login::codeOf(m_userName->itemText(i)) == code) {
            m_userName->setCurrentIndex(i);
            m_ok->setEnabled(true);
            m_password->setFocus();
            return;
        }
    }
}

void Tw_User_Login::fill()
{
    try {
        // operatorList runs before clear, so when it throws, the list keeps what it held and the
        // error is shown.
        const QStringList entries = ConsoleDatabase::operatorList(Program::instance().consoleConnection());
        m_userName->clear();
        m_userName->addItems(entries);
        // Index -1 leaves no operator chosen, so the person has to pick one before the button can
        // be enabled.
        m_userName->setCurrentIndex(-1);
    } catch (const Error &e) {
        showDefaultError(e.text());
    }
}

bool Tw_User_Login::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_userName && event->type() == QEvent::FocusOut)
        m_ok->setEnabled(!m_userName->currentText().isEmpty());
    return QDialog::eventFilter(watched, event);
}

void Tw_User_Login::logIn()
{
    try {
        if (Login::logIn(m_userName->currentText(), m_password->text())) {
            accept();
            return;
        }
        // A refused login leaves the dialog open and keeps the typed password.
        m_password->setFocus();
    } catch (const Error &e) {
        showDefaultError(e.text());
    }
}


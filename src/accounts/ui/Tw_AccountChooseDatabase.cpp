/*
 * Asks for the name and the kind of a new account before anything is created. OK is routed through
 * checkAndAccept, so the dialog can only end with OK once the trimmed name is non-empty and
 * account::nameProblem has no objection. The caller then reads accountName() and
 * sqlServerChosen().
 */
#include "accounts/ui/Tw_AccountChooseDatabase.h"

#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "core/Settings.h"
#include "platform/UiServices.h"
#include "platform/ui/DialogFrame.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

Tw_AccountChooseDatabase::Tw_AccountChooseDatabase(QWidget *parent) : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("Tw_AccountChooseDatabase"));
    setWindowTitle(QStringLiteral("选择帐套数据库类型"));

    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    m_name = new QLineEdit(group);
    m_name->setObjectName(QStringLiteral("dxEdit_AccountName"));
    m_name->setMaxLength(100);
    m_access = new QRadioButton(QStringLiteral("Microsoft Access"), group);
    m_access->setObjectName(QStringLiteral("RadioButton_Access"));
    m_sqlServer = new QRadioButton(QStringLiteral("SQL Server"), group);
    m_sqlServer->setObjectName(QStringLiteral("RadioButton_SQLServer"));
    // SQL Server is preselected, so a user who only types a name gets that kind.
    m_sqlServer->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("帐套名称:"), group), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("帐套类型:"), group), 1, 0);
    grid->addWidget(m_access, 1, 1);
    grid->addWidget(m_sqlServer, 1, 2);
    (new EnterMovesFocus(this))->watch(m_name);

    const OkCancelRow buttons = okCancelRow(this);
    // Neither button becomes the default when focused. With Enter in the name box moving the focus
    // on, OK is only pressed by a click, Space, or its shortcut.
    buttons.ok->setAutoDefault(false);
    buttons.cancel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons.layout);
    // A dialog of fixed size, as the window manager then draws no resize handle under it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons.ok, &QPushButton::clicked, this, &Tw_AccountChooseDatabase::checkAndAccept);
}

QString Tw_AccountChooseDatabase::accountName() const
{
    return m_name->text().trimmed();
}

bool Tw_AccountChooseDatabase::sqlServerChosen() const
{
    return m_sqlServer->isChecked();
}

// The empty name is checked first and gets its own message. Only a non-empty name is passed to
// nameProblem, whose non-empty result is shown as the message. After either message the focus
// returns to the name box and the dialog stays open.
void Tw_AccountChooseDatabase::checkAndAccept()
{
    if (accountName().isEmpty()) {
        showMessage(QStringLiteral("请输入帐套名称!"));
        m_name->setFocus();
        return;
    }
    if (const QString problem = account::nameProblem(accountName()); !problem.isEmpty()) {
        showMessage(problem);
        m_name->setFocus();
        return;
    }
    accept();
}

/*
 * Builds the operator edit dialog with fields for the code, name, password and confirmation.
 * values() returns their trimmed texts, and confirm runs checkUserEdit on them. OK accepts only
 * when every check passes; otherwise the focus moves to the refused field. The dialog does not
 * delete itself, so callers keep it on the stack and read values() after exec.
 */
#include "operators/ui/Tw_User_Edit.h"

#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "operators/ui/EditRules.h"
#include "platform/ui/DialogFrame.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace operators;

Tw_User_Edit::Tw_User_Edit(QWidget *parent, UserEditKind kind)
    : QDialog(parent), m_kind(kind)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("w_User_Edit"));
    setWindowTitle(QStringLiteral("系统操作员信息"));

    auto *group = new QGroupBox(QStringLiteral("请输入系统操作员信息:"), this);
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        enterMovesFocus(e);
        return e;
    };
    m_code = edit("dxEdit_User_Name");
    // The code is upper-cased and capped at 10 characters. The name is capped at 20 with no case
    // change. Both password fields are capped at 10, upper-cased and masked.
    makeUpperCase(m_code, 10);
    m_fullName = edit("dxEdit_User_FullName");
    m_fullName->setMaxLength(20);
    m_password = edit("dxEdit_User_Password");
    makePasswordEdit(m_password, 10);
    m_passwordValid = edit("dxEdit_User_Password_Valid");
    makePasswordEdit(m_passwordValid, 10);

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("操作员编号:"), m_code);
    form->addRow(QStringLiteral("操作员名称:"), m_fullName);
    form->addRow(QStringLiteral("操作员密码:"), m_password);
    form->addRow(QStringLiteral("校验密码:"), m_passwordValid);

    const OkCancelRow okCancel = okCancelRow(this);
    QPushButton *ok = okCancel.ok;
    QHBoxLayout *buttons = okCancel.layout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &Tw_User_Edit::confirm);
}

void Tw_User_Edit::setValues(const QString &code, const QString &fullName)
{
    m_code->setText(code);
    m_fullName->setText(fullName);
    // Clearing both password fields means the two-argument overload never leaves an earlier
    // password showing. The three-argument overload refills them afterwards.
    m_password->clear();
    m_passwordValid->clear();
}

void Tw_User_Edit::setValues(const QString &code, const QString &fullName, const QString &password)
{
    setValues(code, fullName);
    m_password->setText(password);
    // Giving the confirmation the same text lets an unchanged password pass the match check.
    m_passwordValid->setText(password);
}

UserEditValues Tw_User_Edit::values() const
{
    return UserEditValues{m_code->text(), m_fullName->text(), m_password->text(), m_passwordValid->text()}.trimmed();
}

void Tw_User_Edit::confirm()
{
    // m_kind decides whether the code must also meet the login's rule about "]".
    switch (checkUserEdit(values(), m_kind)) {
    case UserEditField::None:
        accept();
        break;
    case UserEditField::Code:
        m_code->setFocus();
        break;
    case UserEditField::FullName:
        m_fullName->setFocus();
        break;
    case UserEditField::Password:
        // On a mismatch the focus goes to the password field, not to the confirmation.
        m_password->setFocus();
        break;
    }
}


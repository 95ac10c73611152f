/*
 * Builds a one-field modal password prompt whose OK accepts directly. ask runs it on the stack
 * over the active window and returns the typed text once the dialog has closed, or nullopt on
 * cancel.
 */
#include "operators/ui/Tw_PasswordValid.h"

#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "operators/ui/EditRules.h"
#include "platform/ui/DialogFrame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace operators;

Tw_PasswordValid::Tw_PasswordValid(QWidget *parent)
    : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("w_PasswordValid"));
    setWindowTitle(QStringLiteral("请输入操作员口令"));

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("dxEdit_Password"));
    // No length is passed, so the field keeps Qt's default limit. Typed letters become upper case
    // and are masked.
    makePasswordEdit(m_password);
    auto *label = new QLabel(QStringLiteral("口令:"), this);
    label->setBuddy(m_password);

    const OkCancelRow okCancel = okCancelRow(this);
    QPushButton *ok = okCancel.ok;
    QHBoxLayout *buttons = okCancel.layout;
    // OK is the default button, so Enter in the field accepts the prompt.
    ok->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString Tw_PasswordValid::password() const
{
    return m_password->text();
}

std::optional<QString> Tw_PasswordValid::ask()
{
    // The dialog lives on the stack and is not deleted on close, so password() can still be read
    // after exec returns.
    Tw_PasswordValid dialog(QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}


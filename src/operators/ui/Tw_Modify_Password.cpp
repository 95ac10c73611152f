/*
 * Builds a self-deleting modal dialog with three masked, upper-casing password fields and passes
 * their texts to changeOwnPassword on OK. The result decides whether the dialog closes or which
 * field gets the focus. Enter moves between the fields. An error thrown by the change is shown
 * without closing the dialog.
 */
#include "operators/ui/Tw_Modify_Password.h"

#include "core/ui/ErrorDisplay.h"
#include "operators/PasswordChange.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/EnterMovesFocus.h"
#include "operators/ui/EditRules.h"
#include "platform/Error.h"
#include "platform/ui/DialogFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace operators;

Tw_Modify_Password::Tw_Modify_Password(QWidget *parent)
    : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("w_Modify_Password"));
    setWindowTitle(QStringLiteral("控制台操作员修改口令"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Each field is capped at 10 characters and is a child of the dialog, so Qt frees it with the
    // dialog.
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        makePasswordEdit(e, 10);
        enterMovesFocus(e);
        return e;
    };
    m_old = edit("dxEdit_old_password");
    m_new = edit("dxEdit_new_password");
    m_retry = edit("dxEdit_retry_new_password");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("请输入原口令:"), m_old);
    form->addRow(QStringLiteral("请输入新口令:"), m_new);
    form->addRow(QStringLiteral("再输入新口令:"), m_retry);

    const OkCancelRow okCancel = okCancelRow(this);
    QPushButton *ok = okCancel.ok;
    QHBoxLayout *buttons = okCancel.layout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // OK goes to confirm rather than accept, so the dialog closes only after a successful change.
    connect(ok, &QPushButton::clicked, this, &Tw_Modify_Password::confirm);
}

// Because of WA_DeleteOnClose the heap dialog frees itself once exec returns, so run keeps no
// pointer to it.
void Tw_Modify_Password::run(QWidget *parent)
{
    (new Tw_Modify_Password(parent))->exec();  // deleted when exec() returns
}

void Tw_Modify_Password::confirm()
{
    try {
        switch (changeOwnPassword(m_old->text(), m_new->text(), m_retry->text())) {
        case PasswordChangeResult::Changed:
            accept();
            break;
        case PasswordChangeResult::FocusNew:
            m_new->setFocus();
            break;
        case PasswordChangeResult::FocusOld:
            m_old->setFocus();
            break;
        // Failed leaves the dialog open with the focus where it was.
        case PasswordChangeResult::Failed:
            break;
        }
    } catch (const Error &e) {
        // A thrown Error is shown, and the dialog stays open with the typed texts.
        showDefaultError(e.text());
    }
}


#pragma once

#include "operators/UserEditValues.h"

#include <QDialog>

class QLineEdit;

// Code, name and password of an operator (also of an account user). Closes with OK
// only with a code (for a console operator one the login can take), a name and a
// matching confirmation. Closing hides it; the caller frees it.
class Tw_User_Edit : public QDialog {
    Q_OBJECT
public:
    explicit Tw_User_Edit(QWidget *parent = nullptr,
                          operators::UserEditKind kind = operators::UserEditKind::AccountUser);

    // Fills code and name; the password fields stay empty.
    void setValues(const QString &code, const QString &fullName);
    // Fills code and name, and the password and its confirmation with password.
    void setValues(const QString &code, const QString &fullName, const QString &password);
    operators::UserEditValues values() const;  // trimmed

private:
    void confirm();

    operators::UserEditKind m_kind;
    QLineEdit *m_code;
    QLineEdit *m_fullName;
    QLineEdit *m_password;
    QLineEdit *m_passwordValid;
};


#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

// The operator password prompt shown before dangerous actions.
class Tw_PasswordValid : public QDialog {
    Q_OBJECT
public:
    explicit Tw_PasswordValid(QWidget *parent = nullptr);
    QString password() const;

    // Shows the prompt modally over the active window; the typed text, or nullopt when
    // cancelled. This is the program's UiServices::askOperatorPassword.
    static std::optional<QString> ask();

private:
    QLineEdit *m_password;
};


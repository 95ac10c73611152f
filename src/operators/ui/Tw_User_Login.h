#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// The console login: opens the console database, lists its operators and logs one in.
// Ends with Accepted once an operator is logged in.
class Tw_User_Login : public QDialog {
    Q_OBJECT
public:
    explicit Tw_User_Login(QWidget *parent = nullptr);

    // Shows a new login dialog modally; true when an operator logged in. The dialog
    // frees itself when closed. A console database without any operator is said so
    // first, and the person at the machine makes the first one, who is then chosen in
    // the list.
    static bool run(QWidget *parent);

    // Chooses the operator of code in the list and puts the focus into the password.
    void choose(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // consoleOpen: the console connection is open on the console database.
    Tw_User_Login(QWidget *parent, bool consoleOpen);

    void fill();
    void logIn();

    QComboBox *m_userName;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};


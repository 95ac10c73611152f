#pragma once

#include <QDialog>

class QLineEdit;

// The logged-in operator changes his own password. Frees itself when closed.
class Tw_Modify_Password : public QDialog {
    Q_OBJECT
public:
    explicit Tw_Modify_Password(QWidget *parent = nullptr);

    // Shows a new instance modally.
    static void run(QWidget *parent);

private:
    void confirm();

    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_retry;
};


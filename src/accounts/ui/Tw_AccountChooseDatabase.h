#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

// "选择帐套数据库类型": the name and the kind of a new account.
class Tw_AccountChooseDatabase : public QDialog {
    Q_OBJECT
public:
    explicit Tw_AccountChooseDatabase(QWidget *parent = nullptr);

    QString accountName() const;  // trimmed
    bool sqlServerChosen() const;

private:
    void checkAndAccept();

    QLineEdit *m_name = nullptr;
    QRadioButton *m_access = nullptr;
    QRadioButton *m_sqlServer = nullptr;
};
